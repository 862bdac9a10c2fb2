#include "draw/drawsession.h"

#include "draw/pick.h"
#include "draw/resultslist.h"
#include "platform/core/lines/linedocument.h"
#include "platform/core/lines/linemirror.h"
#include "platform/core/rules/clock.h"
#include "platform/core/rules/intconv.h"
#include "platform/core/rules/intervaltimer.h"

namespace draw {

namespace {

// Seconds to timer milliseconds. Unsigned 32-bit arithmetic: a negative or
// huge number of seconds wraps into a long period instead of overflowing.
std::uint32_t secondsToInterval(std::int32_t seconds)
{
    return static_cast<std::uint32_t>(seconds) * 1000u;
}

using RunEnd = journal::DrawJournal::RunEnd;

} // namespace

DrawSession::DrawSession(plat::LineDocument &pool, plat::IntervalTimer &timer,
                         ResultsList &results, QObject *parent)
    : QObject(parent), m_pool(pool), m_timer(timer), m_results(results)
{
}

DrawSession::~DrawSession()
{
    stopWorker();
}

void DrawSession::setJournal(journal::DrawJournal *journal)
{
    m_journal = journal;
    m_results.setJournal(journal);
}

void DrawSession::setSettings(const DrawSettings &settings)
{
    m_settings = settings;
}

void DrawSession::setAutomatic(bool automatic)
{
    m_settings.automatic = automatic;
}

void DrawSession::setPrize(const QString &prize, bool chosen)
{
    m_settings.prize = prize;
    m_settings.prizeChosen = chosen;
}

void DrawSession::setQuota(const QString &quota)
{
    m_settings.quota = quota;
}

void DrawSession::setInterval(const QString &seconds)
{
    // Held as typed even when it is no integer: an automatic start reads it
    // again, and fails on it again.
    m_settings.interval = seconds;
    m_timer.setInterval(secondsToInterval(plat::strToInt(seconds)));
}

void DrawSession::restoreSettings(const DrawSettings &settings, std::uint32_t periodMs)
{
    m_settings = settings;
    m_timer.setInterval(periodMs);
}

void DrawSession::resumeRun(const QString &prize, std::int32_t drawn)
{
    m_resumable = ResumableRun{prize, drawn};
}

void DrawSession::startPressed()
{
    // A list of nothing but line breaks is not empty: its lines are entries.
    if (m_pool.count() == 0) {
        emit notice(Notice::EmptyList);
        return;
    }
    if (!m_settings.automatic) {
        toggleManualDraw();
    } else {
        // A run broken off by the end of an earlier program goes on where
        // it stopped when it is started again for its prize.
        const bool resumes = m_resumable && m_resumable->prize == m_settings.prize;
        m_winnerCount = resumes ? m_resumable->drawn : 0;
        startAutomaticRun();
    }
}

void DrawSession::toggleManualDraw()
{
    if (m_state == RunState::Manual) {
        const bool recorded = recordWinner(stopDraw());
        m_timer.setEnabled(false);
        endRun(recorded ? RunEnd::Stopped : RunEnd::ListUsedUp);
        if (!recorded)
            emit notice(Notice::ListUsedUp);
        return;
    }

    if (quotaMissing())
        return;
    if (!m_settings.prizeChosen) {
        emit notice(Notice::NoPrizeManual);
        emit focusWanted(Field::Prize);
        return;
    }
    m_timer.setEnabled(true);
    launchWorker(RunState::Manual);
}

void DrawSession::startAutomaticRun()
{
    // A manual draw rolls on until it is stopped as one.
    if (m_state == RunState::Manual)
        return;
    if (quotaMissing())
        return;
    if (!m_settings.prizeChosen) {
        emit notice(Notice::NoPrizeAutomatic);
        return;
    }
    m_timer.setInterval(secondsToInterval(plat::strToInt(m_settings.interval)));
    m_timer.setEnabled(true);
    launchWorker(RunState::Automatic);
}

void DrawSession::timerTicked()
{
    // A tick ends a manual draw as its second press would...
    if (m_rolling.load() && m_state == RunState::Manual)
        toggleManualDraw();
    // ...and takes an automatic run one winner further.
    if (m_rolling.load() && m_state != RunState::Manual)
        automaticStep();
}

void DrawSession::automaticStep()
{
    const Pick pick = stopDraw();
    if (pick.participants == 0) {
        // The list was emptied while the draw rolled: the run ends here
        // rather than record an empty winner.
        endRun(RunEnd::ListUsedUp);
        emit notice(Notice::ListUsedUp);
        return;
    }
    ++m_winnerCount;
    recordWinner(pick);
    // Read after the winner is recorded: a bad quota ends the run with that
    // winner kept and no new worker.
    std::int32_t quota = 0;
    try {
        quota = plat::strToInt(m_settings.quota);
    } catch (...) {
        endRun(RunEnd::Stopped);
        throw;
    }
    if (quota > m_winnerCount && m_pool.count() == 0) {
        // The last participant has just won: no empty draw follows.
        endRun(RunEnd::ListUsedUp);
        emit notice(Notice::ListUsedUp);
    } else if (quota > m_winnerCount) {
        launchWorker(RunState::Automatic);
    } else {
        endRun(RunEnd::QuotaReached);
        emit notice(Notice::Done);
    }
}

void DrawSession::clearRolling()
{
    m_rolling.store(false);
    // A worker in its pause ends now, not when the pause would have run out.
    if (m_worker)
        m_worker->wake();
}

void DrawSession::end()
{
    stopWorker();
    // Closed, not stopped: an automatic run broken off so can go on after
    // a restore.
    endRun(RunEnd::Closed);
}

bool DrawSession::quotaMissing()
{
    // Only blankness counts here; the quota's value matters to automatic
    // runs alone, and is read when it is needed.
    if (!plat::trimControls(m_settings.quota).isEmpty())
        return false;
    emit notice(Notice::NoQuota);
    emit focusWanted(Field::Quota);
    return true;
}

Pick DrawSession::stopDraw()
{
    stopWorker();
    // Read only now that the worker has ended: its last pick is the winner.
    if (m_worker && m_worker->lastPick())
        return *m_worker->lastPick();
    // Stopped before its worker made a first pick: the draw's one pick is
    // made now, and shown as its winner.
    EntropySource entropy;
    Pick pick = RollingWorker::pickFrom(m_pool.published().table(), entropy);
    emit pickShown(RollingWorker::shown(pick.text));
    return pick;
}

bool DrawSession::recordWinner(const Pick &pick)
{
    // A pick from an empty list showed nobody: there is no winner to record.
    if (pick.participants == 0)
        return false;
    if (m_journal) {
        // Edited while the draw rolled: the journal gets the list the
        // winner was drawn from, so that its index and text are on record.
        if (pick.list != m_journaledList) {
            m_journaledListNumber = m_journal->listEdited(pick.list);
            m_journaledList = pick.list;
        }
        m_journal->winner(pick.text, pick.index, pick.participants);
    }
    m_results.addWinner(pick.text, m_drawPrize, plat::now(),
                        m_journal ? m_journaledListNumber : 0);
    // The text shown wins, wherever its lines stand in the list by now.
    m_pool.removeEqual(pick.text);
    m_lastWinner = pick;
    return true;
}

void DrawSession::stopWorker()
{
    clearRolling();
    // The worker never waits on this thread and its pause is cut short, so
    // this wait ends within the pick it may be making.
    if (m_worker)
        m_worker->awaitEnd();
}

void DrawSession::launchWorker(RunState kind)
{
    // One worker at a time: the previous one is stopped and released first.
    stopWorker();
    m_worker.reset();
    // A new start while a run was still open replaces that run; an
    // automatic run going on to its next winner does not.
    const bool continuing =
        kind == RunState::Automatic && m_state == RunState::Automatic && m_winnerCount > 0;
    if (!continuing)
        journalRunEnd(RunEnd::Stopped);
    setState(kind);
    m_drawPrize = m_settings.prize;
    // Whatever starts now, an earlier program's run goes on only as this.
    m_resumable.reset();

    m_rolling.store(true);
    m_worker = std::make_unique<RollingWorker>(m_pool.published(), m_rolling);
    connect(m_worker.get(), &RollingWorker::picked, this, &DrawSession::pickShown,
            Qt::QueuedConnection);
    m_worker->start();

    // The list as it stands at the start, hashed and kept on the journal's
    // thread; the settings as typed, beside the timer's period.
    if (m_journal) {
        m_journaledList = m_pool.published().table();
        m_journaledListNumber = m_journal->drawStarted(
            kind == RunState::Automatic, m_settings.prize, m_settings.quota, m_timer.interval(),
            m_journaledList, m_settings.interval, kind == RunState::Automatic ? m_winnerCount : 0);
    }
}

void DrawSession::endRun(RunEnd reason)
{
    journalRunEnd(reason);
    setState(RunState::Idle);
}

void DrawSession::journalRunEnd(RunEnd reason)
{
    if (m_state != RunState::Idle && m_journal)
        m_journal->runEnded(reason);
}

void DrawSession::setState(RunState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

} // namespace draw
