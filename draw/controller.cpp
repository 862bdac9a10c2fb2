// The draw controller: how presses of the start button and ticks of the draw
// timer turn the participant list into winners, one draw at a time.

#include "TVorn.h"
#include "clock.h"
#include "dialogs.h"
#include "intconv.h"
#include "main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace {
const QString StartCaption = QStringLiteral("开始抽奖");
const QString StopCaption = QStringLiteral("获取抽奖结果");
const QString NoPrize = QStringLiteral("选择奖项设置");

const QString MsgEmptyList = QStringLiteral("参与项目为空！你可以手动输入或选择从文件导入。");
const QString MsgNoQuota = QStringLiteral("请输入获取的此奖的名额！");
const QString MsgNoPrizeManual = QStringLiteral("抽奖之前请设置奖项！");
const QString MsgNoPrizeAuto = QStringLiteral("请选择奖项设置！");
const QString MsgDone = QStringLiteral("抽奖完成！");
const QString MsgListUsedUp = QStringLiteral("参与项目已抽完，本轮抽奖结束！");

// Seconds to timer milliseconds. Unsigned 32-bit arithmetic: a negative or
// huge number of seconds wraps into a long period instead of overflowing.
std::uint32_t secondsToInterval(std::int32_t seconds)
{
    return static_cast<std::uint32_t>(seconds) * 1000u;
}

using RunEnd = journal::DrawJournal::RunEnd;
} // namespace

void TForm1::BitBtn2Click()
{
    if (Memo1->isEmpty()) {
        plat::showMessage(this, MsgEmptyList);
        return;
    }
    if (!cb_Vorn->isChecked()) {
        ToggleManualDraw();
    } else {
        WinnerCount = 0;
        StartAutoDraw();
    }
}

void TForm1::ToggleManualDraw()
{
    if (BitBtn2->text() != StartCaption) {
        StopDraw();
        const bool recorded = RecordWinner();
        Timer1->setEnabled(false);
        BitBtn2->setText(StartCaption);
        EndRun(recorded ? RunEnd::Stopped : RunEnd::ListUsedUp);
        if (!recorded)
            plat::showMessage(this, MsgListUsedUp);
        return;
    }

    if (QuotaMissing())
        return;
    if (ComboBox1->currentText() == NoPrize) {
        plat::showMessage(this, MsgNoPrizeManual);
        ComboBox1->setFocus();
        return;
    }
    BitBtn2->setText(StopCaption);
    Timer1->setEnabled(true);
    LaunchWorker(false);
}

void TForm1::StartAutoDraw()
{
    if (BitBtn2->text() != StartCaption)
        return;
    if (QuotaMissing())
        return;
    if (ComboBox1->currentText() == NoPrize) {
        plat::showMessage(this, MsgNoPrizeAuto);
        return;
    }
    Timer1->setInterval(secondsToInterval(plat::strToInt(Edit3->text())));
    Timer1->setEnabled(true);
    LaunchWorker(true);
}

void TForm1::Timer1Timer()
{
    if (Rolling.load() && BitBtn2->text() == StopCaption)
        ToggleManualDraw();

    if (Rolling.load() && BitBtn2->text() != StopCaption) {
        StopDraw();
        if (Memo1->count() == 0) {
            // The list was emptied while the draw rolled: the run ends here
            // rather than record an empty winner.
            EndRun(RunEnd::ListUsedUp);
            plat::showMessage(this, MsgListUsedUp);
            return;
        }
        ++WinnerCount;
        RecordWinner();
        // Read after the winner is recorded: a bad quota ends the run with
        // that winner kept and no new worker.
        std::int32_t quota = 0;
        try {
            quota = plat::strToInt(Edit1->text());
        } catch (...) {
            EndRun(RunEnd::Stopped);
            throw;
        }
        if (quota > WinnerCount && Memo1->count() == 0) {
            // The last participant has just won: no empty draw follows.
            EndRun(RunEnd::ListUsedUp);
            plat::showMessage(this, MsgListUsedUp);
        } else if (quota > WinnerCount) {
            LaunchWorker(true);
        } else {
            EndRun(RunEnd::QuotaReached);
            plat::showMessage(this, MsgDone);
        }
    }
}

void TForm1::Edit3Change()
{
    Timer1->setInterval(secondsToInterval(plat::strToInt(Edit3->text())));
}

void TForm1::Button2Click()
{
    ClearRolling();
}

bool TForm1::QuotaMissing()
{
    // Only blankness counts here; the quota's value matters to automatic
    // runs alone, and is read when it is needed.
    if (!plat::trimControls(Edit1->text()).isEmpty())
        return false;
    plat::showMessage(this, MsgNoQuota);
    Edit1->setFocus();
    return true;
}

void TForm1::StopDraw()
{
    StopWorker();
    // Read only now that the worker has ended: its last pick is the winner.
    WinnerIndex = Worker ? Worker->PickIndex.load() : 0;
}

bool TForm1::RecordWinner()
{
    if (Memo1->count() == 0)
        return false;
    const QString winner = Memo1->line(WinnerIndex);
    if (m_journal)
        m_journal->winner(winner, WinnerIndex, Memo1->count());
    m_results.addWinner(winner, ComboBox1->currentText(), plat::now());
    Memo1->removeEqual(winner);
    return true;
}

void TForm1::ClearRolling()
{
    Rolling.store(false);
    // A worker in its pause ends now, not when the pause would have run out.
    if (Worker)
        Worker->Wake();
}

void TForm1::StopWorker()
{
    ClearRolling();
    // The worker never waits on this thread and its pause is cut short, so
    // this wait ends within the pick it may be making.
    if (Worker)
        Worker->AwaitEnd();
}

void TForm1::LaunchWorker(bool automatic)
{
    // One worker at a time: the previous one is stopped and released first.
    StopWorker();
    Worker.reset();
    Rolling.store(true);
    Worker = std::make_unique<DispVorn>();
    Worker->start();

    if (!m_journal)
        return;
    // A new start while a run was still rolling replaces that run; an
    // automatic run going on to its next winner does not.
    const bool continuing = automatic && m_runOpen && WinnerCount > 0;
    if (m_runOpen && !continuing)
        EndRun(RunEnd::Stopped);
    m_runOpen = true;
    // The list as it stands at the start, hashed on the journal's thread.
    m_journal->drawStarted(automatic, ComboBox1->currentText(), Edit1->text(), Timer1->interval(),
                           Memo1->count(), journal::DrawJournal::wholeText(ParticipantLines.table()));
}

void TForm1::EndRun(RunEnd reason)
{
    if (!m_runOpen)
        return;
    m_runOpen = false;
    if (m_journal)
        m_journal->runEnded(reason);
}

void TForm1::ShowPick(const QString &text)
{
    // Both displays take the pick at once; the window paints them with
    // whatever else changed in its next frame (see FramePacer), so picks
    // coming faster than the screen shows them cost no painting of their own.
    Edit2->setText(text);
    Memo2->append(text);
}
