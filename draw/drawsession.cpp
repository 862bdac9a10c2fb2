#include "draw/drawsession.h"

#include "draw/pick.h"
#include "draw/resultslist.h"
#include "platform/core/lines/linebox.h"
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

DrawSession::DrawSession(plat::LineBox &participants, const plat::LineMirror &published,
                         plat::IntervalTimer &timer, ResultsList &results, QObject *parent)
    : QObject(parent), m_participants(participants), m_published(published), m_timer(timer),
      m_results(results)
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

void DrawSession::startPressed(const DrawSettings &settings)
{
    // A list of nothing but line breaks is not empty: its lines are entries.
    if (m_participants.count() == 0) {
        emit notice(Notice::EmptyList);
        return;
    }
    if (!settings.automatic) {
        toggleManualDraw(settings);
    } else {
        m_winnerCount = 0;
        startAutomaticRun(settings);
    }
}

void DrawSession::toggleManualDraw(const DrawSettings &settings)
{
    if (m_state == RunState::Manual) {
        const bool recorded = recordWinner(stopDraw());
        m_timer.setEnabled(false);
        endRun(recorded ? RunEnd::Stopped : RunEnd::ListUsedUp);
        if (!recorded)
            emit notice(Notice::ListUsedUp);
        return;
    }

    if (quotaMissing(settings))
        return;
    if (!settings.prizeChosen) {
        emit notice(Notice::NoPrizeManual);
        emit focusWanted(Field::Prize);
        return;
    }
    m_timer.setEnabled(true);
    launchWorker(RunState::Manual, settings);
}

void DrawSession::startAutomaticRun(const DrawSettings &settings)
{
    // A manual draw rolls on until it is stopped as one.
    if (m_state == RunState::Manual)
        return;
    if (quotaMissing(settings))
        return;
    if (!settings.prizeChosen) {
        emit notice(Notice::NoPrizeAutomatic);
        return;
    }
    m_timer.setInterval(secondsToInterval(plat::strToInt(settings.interval)));
    m_timer.setEnabled(true);
    launchWorker(RunState::Automatic, settings);
}

void DrawSession::timerTicked(const DrawSettings &settings)
{
    // A tick ends a manual draw as its second press would...
    if (m_rolling.load() && m_state == RunState::Manual)
        toggleManualDraw(settings);
    // ...and takes an automatic run one winner further.
    if (m_rolling.load() && m_state != RunState::Manual)
        automaticStep(settings);
}

void DrawSession::automaticStep(const DrawSettings &settings)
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
        quota = plat::strToInt(settings.quota);
    } catch (...) {
        endRun(RunEnd::Stopped);
        throw;
    }
    if (quota > m_winnerCount && m_participants.count() == 0) {
        // The last participant has just won: no empty draw follows.
        endRun(RunEnd::ListUsedUp);
        emit notice(Notice::ListUsedUp);
    } else if (quota > m_winnerCount) {
        launchWorker(RunState::Automatic, settings);
    } else {
        endRun(RunEnd::QuotaReached);
        emit notice(Notice::Done);
    }
}

void DrawSession::intervalEdited(const QString &seconds)
{
    m_timer.setInterval(secondsToInterval(plat::strToInt(seconds)));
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
    endRun(RunEnd::Stopped);
}

bool DrawSession::quotaMissing(const DrawSettings &settings)
{
    // Only blankness counts here; the quota's value matters to automatic
    // runs alone, and is read when it is needed.
    if (!plat::trimControls(settings.quota).isEmpty())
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
    Pick pick = RollingWorker::pickFrom(*m_published.table(), entropy);
    emit pickShown(RollingWorker::shown(pick.text));
    return pick;
}

bool DrawSession::recordWinner(const Pick &pick)
{
    // A pick from an empty list showed nobody: there is no winner to record.
    if (pick.participants == 0)
        return false;
    if (m_journal)
        m_journal->winner(pick.text, pick.index, pick.participants);
    m_results.addWinner(pick.text, m_drawPrize, plat::now());
    // The text shown wins, wherever its lines stand in the list by now.
    m_participants.removeEqual(pick.text);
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

void DrawSession::launchWorker(RunState kind, const DrawSettings &settings)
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
    m_drawPrize = settings.prize;

    m_rolling.store(true);
    m_worker = std::make_unique<RollingWorker>(m_published, m_rolling);
    connect(m_worker.get(), &RollingWorker::picked, this, &DrawSession::pickShown,
            Qt::QueuedConnection);
    m_worker->start();

    // The list as it stands at the start, hashed and kept on the journal's
    // thread.
    if (m_journal)
        m_journal->drawStarted(kind == RunState::Automatic, settings.prize, settings.quota,
                               m_timer.interval(), m_published.table());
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
