#pragma once

#include "platform/core/lines/linestore.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace journal {

// One entry of the results as a journal gives it back: a prize heading, or a
// winner with its draw's prize and time.
struct ResultLine
{
    enum class Kind { Prize, Winner };
    Kind kind = Kind::Prize;
    QString text;
    QString prize;   // a winner's: the prize its draw was started for
    QDateTime drawn; // a winner's: when it was journaled
    friend bool operator==(const ResultLine &, const ResultLine &) = default;
};

// What the operator had set for a draw.
struct DrawSettings
{
    bool automatic = false;
    QString prize;
    QString quota; // as typed
    qint64 intervalMs = 0; // the draw timer's period
    // The interval field as typed, in seconds. A journal of an older version
    // has only the period: the field is then the period's whole seconds.
    QString interval;
    friend bool operator==(const DrawSettings &, const DrawSettings &) = default;
};

// An automatic run the program ended in the middle of (killed, or the window
// closed while it rolled): what it was for and how far it got.
struct UnfinishedRun
{
    QString prize;
    QString quota; // as typed
    int drawn = 0; // winners of the run so far
    friend bool operator==(const UnfinishedRun &, const UnfinishedRun &) = default;
};

// What the journal of an earlier run says of its event, replayed.
struct LastEvent
{
    QString path; // the journal read
    // Prize headings or winners came after its last successful save.
    bool unsaved = false;
    // The results list exactly as it stood, deleted lines taken out.
    std::vector<ResultLine> results;
    int winners = 0;                      // winners among the results
    QDateTime lastWinner;                 // when the last of them was drawn; null without one
    std::optional<DrawSettings> settings; // of the last draw
    // The last run, when it was automatic and did not end by itself or by
    // the operator, and winners remain to be drawn.
    std::optional<UnfinishedRun> run;
    // The list at the last draw less every winner drawn since; null when
    // there was no draw or its list could not be had.
    std::shared_ptr<const plat::LineTable> participants;
    // Sentences, in Chinese, for the operator: what could not be restored.
    QStringList problems;
};

// The last event in `folder`, other than the running program's own journal
// `exceptPath`: the newest journal that holds results or the operator's
// answer to the restore question, replayed with the pieces it continues, its
// list read only when its results are unsaved; nullopt when there is none.
// Newer journals that hold neither (a run killed while the question was up)
// are passed over, so the event stays on offer. Never throws: what a damaged
// journal does not allow goes into `problems`.
std::optional<LastEvent> readLastEvent(const QString &folder, const QString &exceptPath);
// One journal replayed, with the pieces it continues; its kept lists are
// looked for beside it.
LastEvent replayJournal(const QString &path, bool listEvenIfSaved = true);

// The journals in `folder`, oldest first, by the time in their names (then
// their number); files not named as the program names journals are left out.
QStringList journalsIn(const QString &folder);
// Every journal readLastEvent reads, oldest first: the one it replays with
// its pieces, and the newer ones it passes over. The kept lists they name
// are never removed.
QStringList journalsToRestore(const QString &folder, const QString &exceptPath);

// How the journal writes results and settings in a restore event, and reads
// them back.
QJsonArray resultsToJson(const std::vector<ResultLine> &results);
std::vector<ResultLine> resultsFromJson(const QJsonArray &array);
QJsonObject settingsToJson(const DrawSettings &settings);
DrawSettings settingsFromJson(const QJsonObject &object);
QJsonObject runToJson(const UnfinishedRun &run);
UnfinishedRun runFromJson(const QJsonObject &object);
// Winners the run has yet to draw for its quota (at least one per run, as
// the draw has); 0 when its quota is reached or not a number.
int remainingOf(const UnfinishedRun &run);
// A journal's "time" field.
QDateTime timeFromJson(const QString &stamp);

} // namespace journal
