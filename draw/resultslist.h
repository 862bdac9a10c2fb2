#pragma once

#include "journal/journal.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <vector>

namespace draw {

// One entry of the results: a prize's name as the operator entered it, or a
// winner with the prize and the time of its draw.
struct ResultEntry
{
    enum class Kind { Prize, Winner };
    Kind kind = Kind::Prize;
    // The prize's name, or the winner exactly as drawn.
    QString text;
    // A winner's prize: the one its draw was started for.
    QString prize;
    // When a winner was drawn; null for a prize.
    QDateTime drawn;
    // The journal's number for the list a winner was drawn from
    // (DrawJournal::drawStarted); 0 when that list was not journaled.
    quint64 list = 0;
};

// The results of an event, in the order they were made: each prize the
// operator enters, then the winners drawn for it. Only these operations
// change it, and every change is signalled, so a box showing the results
// can follow it entry by entry. Prize headings and deletions are journaled
// here, where every path that makes them passes; winners are journaled by
// the draw session, which knows the pick behind them.
class ResultsList : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    const std::vector<ResultEntry> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.empty(); }

    // Where prize headings and deletions are recorded; none when null. Not
    // owned.
    void setJournal(journal::DrawJournal *journal) { m_journal = journal; }

    void addPrize(const QString &name);
    void addWinner(const QString &text, const QString &prize, const QDateTime &drawn,
                   quint64 list = 0);
    // Takes back the last entry, whatever it is; on an empty list, nothing.
    void removeLast();
    // The results of an earlier run brought back in place of these, entry
    // by entry as if made now; not journaled, since the restore itself is.
    void restore(const std::vector<ResultEntry> &entries);

signals:
    void entryAdded(const draw::ResultEntry &entry);
    void lastEntryRemoved();

private:
    void add(ResultEntry entry);

    std::vector<ResultEntry> m_entries;
    journal::DrawJournal *m_journal = nullptr;
};

} // namespace draw
