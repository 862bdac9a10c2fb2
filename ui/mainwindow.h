#pragma once

#include "draw/drawsession.h"
#include "draw/resultslist.h"
#include "journal/journal.h"
#include "platform/core/lines/linedocument.h"
#include "platform/core/lines/linemirror.h"
#include "platform/core/rules/intervaltimer.h"
#include "platform/widgets/filedialog.h"
#include "platform/widgets/listmemo.h"
#include "platform/widgets/logmemo.h"
#include "platform/widgets/memo.h"
#include "ui/participantimport.h"
#include "ui/stagescreen.h"
#include "ui/stagewindow.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <unordered_map>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QShortcut;
class QStatusBar;
class QTimer;

namespace plat {
class AnchorLayout;
}

// The program's one window: the participant list on the left, the draw in
// the middle, the results on the right. Its handlers hand the draw to the
// draw session and show what it reports, and carry the lists and the files.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // The controls, for tests and tools. Each also answers to its design
    // name as its objectName ("Memo1", "BitBtn2"...).
    QLabel *leftArrow() const { return m_leftArrow; }
    QLabel *rightArrow() const { return m_rightArrow; }
    QGroupBox *drawGroup() const { return m_drawGroup; }
    QComboBox *prizeSelector() const { return m_prizeSelector; }
    QLineEdit *quotaField() const { return m_quotaField; }
    QPushButton *startButton() const { return m_startButton; }
    plat::LogMemo *rollingList() const { return m_rollingList; }
    QLineEdit *pickField() const { return m_pickField; }
    QCheckBox *automaticBox() const { return m_automaticBox; }
    QLineEdit *intervalField() const { return m_intervalField; }
    plat::Memo *resultsBox() const { return m_resultsBox; }
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *deleteLineButton() const { return m_deleteLineButton; }
    QPushButton *stopRollingButton() const { return m_stopRollingButton; }
    QLineEdit *titleField() const { return m_titleField; }
    plat::ListMemo *participantList() const { return m_participants; }
    QPushButton *importButton() const { return m_importButton; }
    QPushButton *exitButton() const { return m_exitButton; }
    plat::Memo *hintBox() const { return m_hintBox; }
    QPushButton *clearButton() const { return m_clearButton; }
    QStatusBar *statusBar() const { return m_statusBar; }
    // The status bar's sign that the journal cannot write.
    QLabel *journalSign() const { return m_journalSign; }
    plat::FileDialog *saveDialog() const { return m_saveDialog; }
    plat::IntervalTimer *drawTimer() const { return m_drawTimer; }
    plat::FileDialog *openDialog() const { return m_openDialog; }
    // What the status bar shows of an import that takes a while: the file,
    // how far it is, and the button that calls it off.
    QWidget *importProgress() const { return m_importProgress; }
    QProgressBar *importProgressBar() const { return m_importBar; }
    QPushButton *importCancelButton() const { return m_importCancelButton; }

    // Handlers. Each runs on the UI thread; an error one raises goes to the
    // error box and the program carries on.
    void fillScreen();
    void onTitleEdited();
    void onExitClicked();
    void onStartClicked();
    void onDrawTimerTick();
    void onIntervalEdited();
    // The other settings, as the operator changes them.
    void onQuotaEdited();
    void onPrizeEdited();
    void onAutomaticToggled();
    void onStopRollingClicked();
    void onImportClicked();
    // The open dialog's confirmation: the chosen file is read off this
    // thread, and becomes the list once it has been read.
    void importChosenFile();
    // 取消 or Esc while an import runs: the list stays as it is.
    void onImportCancelClicked();
    void onClearClicked();
    void onPrizeChosen();
    void onPrizeKeyTyped(QChar key);
    void onDeleteLineClicked();
    void onSaveClicked();

    // The draw, for whoever needs to look at it.
    const draw::DrawSession &session() const { return *m_session; }
    // The results the results box shows.
    draw::ResultsList &results() { return m_results; }
    // The participant pool: what the draw, an import, 清除项目 and a restore
    // change, and the participant box shows.
    plat::LineDocument &participantPool() { return m_participantPool; }
    // The participant list as the worker reads it.
    const plat::LineMirror &publishedParticipants() const { return m_participantPool.published(); }
    // A participant file is being read; the list waits for it.
    bool isImporting() const { return m_import->isRunning(); }

    // Where the draws, winners, imports and saves are recorded as they
    // happen; none when null. Not owned: it must outlive the window's use of
    // it. While it cannot write, the status bar says so.
    void setJournal(journal::DrawJournal *journal);

    // Asks whether to bring back an earlier run's event that ended with its
    // results unsaved, and does so on 恢复: the results as they stood, the
    // participant list of its last draw less the winners since, and that
    // draw's settings. False when nothing was asked or 不恢复 was chosen.
    bool offerRestore(const journal::LastEvent &event);
    void restore(const journal::LastEvent &event);

    // The audience's stage, on a screen other than this window's (see
    // mainwindow_stage.cpp): where the choice puts it, as screens come and
    // go. The key shows and hides it.
    static constexpr Qt::Key StageKey = Qt::Key_F12;
    void setStageChoice(const StageChoice &choice);
    // The stage window, or null before one was first wanted.
    StageWindow *stage() const { return m_stage.get(); }
    void onStageKey();

signals:
    // An import has ended, however: the list was replaced, or the error or
    // the cancel left it as it was. Any box it showed has been closed.
    void importFinished();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void wireHandlers();
    void followDraw();
    void followResults();
    template <typename Sender, typename Signal, typename Handler>
    void on(Sender *sender, Signal signal, Handler handler);
    template <typename Sender, typename Signal, typename Handler>
    void onSetting(Sender *sender, Signal signal, Handler handler);

    // Enter or focus leaving the prize selector is being delivered: a
    // selection Qt reports meanwhile is no operator's choice of an item.
    bool m_prizeTextCommitInFlight = false;
    // A key for the dropped-down prize list is being delivered.
    bool m_prizeListKeyInFlight = false;
    bool handlePrizeListKey(QKeyEvent *key);

    // The stage's side (mainwindow_stage.cpp).
    void followStage();
    void placeStage();
    void updateStage();
    int holdMs() const;
    StageWindow::Winner stageWinner(const draw::ResultEntry &entry) const;
    // The journal has hashed its list number `list`.
    void listFingerprinted(quint64 list, const QString &sha256);

    // The window's side of the draw (mainwindow_draw.cpp).
    draw::DrawSettings drawSettings() const;
    static draw::DrawSettings restoredSettings(const journal::DrawSettings &saved);
    void showSettings(const draw::DrawSettings &settings);
    void showRunState(draw::RunState state);
    void showNotice(draw::DrawSession::Notice notice);
    void focusField(draw::DrawSession::Field field);
    void showPick(const QString &text);
    // The start button starts nothing while an import runs; it still
    // stops a draw.
    void enableStartButton();

    // The window's side of an import (mainwindow_import.cpp and _lists.cpp).
    void importEnded(const ParticipantImport::Outcome &outcome);
    void showImportWaiting(bool waiting);
    void showImportProgress();
    // Enables or disables a control that waits for an import. A control
    // disabled with the focus hands it on, as Qt does; the focus comes back
    // when the import ends, unless the operator has moved it meanwhile, so
    // that a key meant for the start button still reaches it.
    void setWaitingControl(QWidget *control, bool enabled);
    // The results box follows the results entry by entry.
    void showResultAdded(const draw::ResultEntry &entry);
    void showLastResultRemoved();

    // The controls, in the order of the design (which is also the tab
    // order); the window owns them.
    QLabel *m_leftArrow;
    QLabel *m_rightArrow;
    QGroupBox *m_drawGroup;
    QLabel *m_quotaLabel;
    QLabel *m_quotaUnitLabel;
    QLabel *m_intervalLabel;
    QLabel *m_intervalUnitLabel;
    QComboBox *m_prizeSelector;
    QLineEdit *m_quotaField;
    QPushButton *m_startButton;
    plat::LogMemo *m_rollingList;
    QLineEdit *m_pickField;
    QCheckBox *m_automaticBox;
    QLineEdit *m_intervalField;
    QGroupBox *m_resultsGroup;
    plat::Memo *m_resultsBox;
    QPushButton *m_saveButton;
    QPushButton *m_deleteLineButton;
    QPushButton *m_stopRollingButton;
    QLineEdit *m_titleField;
    QGroupBox *m_participantsGroup;
    plat::ListMemo *m_participants;
    QPushButton *m_importButton;
    QPushButton *m_exitButton;
    plat::Memo *m_hintBox;
    QPushButton *m_clearButton;
    QStatusBar *m_statusBar;
    plat::FileDialog *m_saveDialog;
    plat::IntervalTimer *m_drawTimer;
    plat::FileDialog *m_openDialog;
    QLabel *m_journalSign;
    QWidget *m_importProgress;
    QLabel *m_importLabel;
    QProgressBar *m_importBar;
    QPushButton *m_importCancelButton;
    QShortcut *m_importEscape;
    QTimer *m_importTicker;
    // The participant box's look, and its look while it waits for an import.
    QString m_participantsLook;
    QString m_participantsWaitingLook;
    QCursor m_participantsCursor;
    QElapsedTimer m_importClock;
    // The control that lost the focus by waiting, and where the focus went.
    QPointer<QWidget> m_focusBeforeWaiting;
    QPointer<QWidget> m_focusWhileWaiting;

    journal::DrawJournal *m_journal = nullptr;
    // The settings' controls are being set to what the session holds.
    bool m_showingSettings = false;
    // A restore is putting the results back: no winner is new.
    bool m_restoring = false;

    std::unique_ptr<StageWindow> m_stage;
    StageChoice m_stageChoice;
    bool m_stageHidden = false; // by the operator's key
    QShortcut *m_stageKey = nullptr;
    // The results entry of the winner the stage holds, or -1.
    int m_heldEntry = -1;
    // The first eight hexadecimal digits of each list's SHA-256, by the
    // journal's number for it.
    std::unordered_map<quint64, QString> m_fingerprints;

    // The participant list, shown and edited by the participant box; it
    // publishes each state to where the worker reads it.
    plat::LineDocument m_participantPool;
    draw::ResultsList m_results;
    // How many lines of the results box each entry takes: one, unless its
    // text holds a break the box shows as one.
    std::vector<int> m_resultRows;
    // The participant file being read, if any; its thread touches nothing
    // of the window's.
    std::unique_ptr<ParticipantImport> m_import;
    // Declared last, so that it goes first: its worker reads the lines above.
    std::unique_ptr<draw::DrawSession> m_session;
};
