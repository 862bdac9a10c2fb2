#pragma once

#include "drawsession.h"
#include "filedialog.h"
#include "intervaltimer.h"
#include "journal.h"
#include "linemirror.h"
#include "listmemo.h"
#include "logmemo.h"
#include "memo.h"
#include "resultslist.h"

#include <QWidget>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace plat {
class AnchorLayout;
}


// The program's one window: the participant list on the left, the draw in
// the middle, the results on the right. Its handlers hand the draw to the
// draw session and show what it reports, and carry the lists and the files.
class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // Controls, in the order of the design (which is also the tab order).
    QLabel *Label16;
    QLabel *Label17;
    QGroupBox *GroupBox2;
    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QComboBox *ComboBox1;
    QLineEdit *Edit1;
    QPushButton *BitBtn2;
    plat::LogMemo *Memo2;
    QLineEdit *Edit2;
    QCheckBox *cb_Vorn;
    QLineEdit *Edit3;
    QGroupBox *GroupBox3;
    plat::Memo *Memo3;
    QPushButton *BitBtn3;
    QPushButton *Button5;
    QPushButton *Button2;
    QLineEdit *title;
    QGroupBox *GroupBox1;
    plat::ListMemo *Memo1;
    QPushButton *Button1;
    QPushButton *Button3;
    plat::Memo *Memo4;
    QPushButton *Button4;
    QStatusBar *StatusBar1;
    plat::FileDialog *SaveDialog1;
    plat::IntervalTimer *Timer1;
    plat::FileDialog *opfile;

    // Handlers. Each runs on the UI thread; an error one raises goes to the
    // error box and the program carries on.
    void FormCreate();
    void titleChange();
    void Button3Click();
    void BitBtn2Click();
    void Timer1Timer();
    void Edit3Change();
    void Button2Click();
    void ComboBox1Change();
    void Button1Click();
    void opfileCanClose();
    void Button4Click();
    void ComboBox1Select();
    void ComboBox1KeyPress(QChar key);
    void Button5Click();
    void BitBtn3Click();

    // The draw, for whoever needs to look at it.
    const draw::DrawSession &session() const { return *m_session; }
    // The results the results box shows.
    draw::ResultsList &results() { return m_results; }
    // The participant list as the worker reads it.
    const plat::LineMirror &participantLines() const { return ParticipantLines; }

    // Where the draws, winners, imports and saves are recorded as they
    // happen; none when null. Not owned: it must outlive the window's use of
    // it. While it cannot write, the status bar says so.
    void setJournal(journal::DrawJournal *journal);
    // The status bar's sign that the journal cannot write.
    QLabel *JournalSign;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void wireHandlers();
    void followDraw();
    void followResults();
    template <typename Sender, typename Signal, typename Handler>
    void on(Sender *sender, Signal signal, Handler handler);

    // Enter or focus leaving the prize selector is being delivered: a
    // selection Qt reports meanwhile is no operator's choice of an item.
    bool m_prizeTextCommitInFlight = false;
    // A key for the dropped-down prize list is being delivered.
    bool m_prizeListKeyInFlight = false;
    bool PrizeListKeyPress(QKeyEvent *key);

    // The window's side of the draw (mainwindow_draw.cpp).
    draw::DrawSettings drawSettings() const;
    void ShowRunState(draw::RunState state);
    void ShowNotice(draw::DrawSession::Notice notice);
    void FocusField(draw::DrawSession::Field field);
    void ShowPick(const QString &text);
    // The results box follows the results entry by entry.
    void ShowResultAdded(const draw::ResultEntry &entry);
    void ShowLastResultRemoved();

    journal::DrawJournal *m_journal = nullptr;

    // Memo1's lines as the worker reads them, kept current edit by edit.
    plat::LineMirror ParticipantLines;
    draw::ResultsList m_results;
    // How many lines of the results box each entry takes: one, unless its
    // text holds a break the box shows as one.
    std::vector<int> m_resultRows;
    // Declared last, so that it goes first: its worker reads the lines above.
    std::unique_ptr<draw::DrawSession> m_session;
};
