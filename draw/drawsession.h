#pragma once

#include "draw/rollingworker.h"
#include "journal/journal.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace plat {
class IntervalTimer;
class LineDocument;
} // namespace plat

namespace draw {

class ResultsList;

// What the operator has set for a draw, as typed and chosen. The session
// holds it, kept current control by control, and reads it when the start
// button is pressed or the draw timer ticks.
struct DrawSettings
{
    bool automatic = false;   // the automatic box is ticked
    bool prizeChosen = false; // the prize selector shows a prize, not its prompt
    QString prize;            // the prize as the selector shows it
    QString quota;            // the quota field's text
    QString interval;         // the interval field's text, in seconds
};

// Whether a draw is rolling, and of which kind. A manual draw lasts from
// one press of the start button to the next (or to a tick); an automatic run
// from its press until its quota is reached or it ends otherwise.
enum class RunState { Idle, Manual, Automatic };

// The draw of an event, without its window: how presses of the start button
// and ticks of the draw timer turn the participant list into winners, one
// draw at a time, manual or automatic. It owns the rolling worker and the
// count of winners, records each winner in the results, takes it out of the
// participant list and tells the journal.
//
// The window tells it what the operator did and shows what it reports: the
// run's state (the start button's caption), notices (message boxes, which
// return once closed), the field to focus, and every pick. All of it runs on
// the UI thread; ticks may arrive while a notice is open. A platform error
// (an integer that is not one) is thrown, for the window's error box: the
// rest of the operation is abandoned and what had happened stays.
class DrawSession : public QObject
{
    Q_OBJECT

public:
    enum class Notice { EmptyList, NoQuota, NoPrizeManual, NoPrizeAutomatic, Done, ListUsedUp };
    enum class Field { Quota, Prize };

    // The pool is the participant list the draws take their winners from and
    // remove them from; the worker reads its published states. The timer is
    // the draw timer, whose ticks the caller hands to timerTicked(). All
    // must outlive the session.
    DrawSession(plat::LineDocument &pool, plat::IntervalTimer &timer, ResultsList &results,
                QObject *parent = nullptr);
    // A rolling worker is stopped and waited for.
    ~DrawSession() override;

    // Where draws, winners and the ends of runs are recorded, and the
    // results' prize headings and deletions; none when null. Not owned.
    void setJournal(journal::DrawJournal *journal);

    // The settings as the controls show them. Setting them whole changes
    // nothing else; the timer keeps its period.
    const DrawSettings &settings() const { return m_settings; }
    void setSettings(const DrawSettings &settings);
    // The operator changed one control.
    void setAutomatic(bool automatic);
    void setPrize(const QString &prize, bool chosen);
    void setQuota(const QString &quota);
    // The interval field was edited: held as typed, and the timer takes it
    // as its period. Text that is no integer throws, and the period stays.
    void setInterval(const QString &seconds);
    // An earlier run's settings and its timer's period brought back, each
    // as it was: neither is derived from the other, since they differ until
    // the interval field is first edited (10 shown, 20 s ticking).
    void restoreSettings(const DrawSettings &settings, std::uint32_t periodMs);
    // An earlier run's automatic run, broken off after `drawn` winners of
    // `prize`: the next automatic start for that prize goes on counting
    // from there. Any other start forgets it.
    void resumeRun(const QString &prize, std::int32_t drawn);

    // The start button was pressed.
    void startPressed();
    // The draw timer ticked.
    void timerTicked();
    // The hidden button: the worker stops, nothing else changes.
    void clearRolling();
    // The window goes: a rolling worker is stopped and its run ends without
    // a winner.
    void end();

    RunState state() const { return m_state; }
    bool isRolling() const { return m_rolling.load(); }
    // Winners of the current automatic run.
    std::int32_t winnerCount() const { return m_winnerCount; }
    const RollingWorker *worker() const { return m_worker.get(); }
    // The pick the last winner was recorded from.
    const std::optional<Pick> &lastWinner() const { return m_lastWinner; }

signals:
    void stateChanged(draw::RunState state);
    void notice(draw::DrawSession::Notice notice);
    void focusWanted(draw::DrawSession::Field field);
    // A pick to show, with the text the displays show. The last one shown
    // before a draw stops is its winner.
    void pickShown(const QString &text);

private:
    void toggleManualDraw();
    void startAutomaticRun();
    void automaticStep();
    bool quotaMissing();
    Pick stopDraw();
    bool recordWinner(const Pick &pick);
    void stopWorker();
    void launchWorker(RunState kind);
    void endRun(journal::DrawJournal::RunEnd reason);
    void journalRunEnd(journal::DrawJournal::RunEnd reason);
    void setState(RunState state);

    plat::LineDocument &m_pool;
    plat::IntervalTimer &m_timer;
    ResultsList &m_results;
    journal::DrawJournal *m_journal = nullptr;

    DrawSettings m_settings;
    RunState m_state = RunState::Idle;
    // True while the current worker must keep rolling; the worker reads it
    // at the top of every turn.
    std::atomic<bool> m_rolling{false};
    std::int32_t m_winnerCount = 0;
    // The most recently started worker; stopped and waited for before it is
    // replaced or the session goes.
    std::unique_ptr<RollingWorker> m_worker;
    // The prize the current draw was started for.
    QString m_drawPrize;
    std::optional<Pick> m_lastWinner;
    // The list the journal last recorded, at a draw's start or since; a
    // winner picked from another one has its list journaled first.
    std::shared_ptr<const plat::LineTable> m_journaledList;
    quint64 m_journaledListNumber = 0; // the journal's number for it
    // An automatic run of an earlier program that may go on.
    struct ResumableRun
    {
        QString prize;
        std::int32_t drawn = 0;
    };
    std::optional<ResumableRun> m_resumable;
};

} // namespace draw
