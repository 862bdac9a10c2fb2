#pragma once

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
};

// The results of an event, in the order they were made: each prize the
// operator enters, then the winners drawn for it. Only these operations
// change it, and every change is signalled, so a box showing the results
// can follow it entry by entry.
class ResultsList : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    const std::vector<ResultEntry> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.empty(); }

    void addPrize(const QString &name);
    void addWinner(const QString &text, const QString &prize, const QDateTime &drawn);
    // Takes back the last entry, whatever it is; on an empty list, nothing.
    void removeLast();

signals:
    void entryAdded(const draw::ResultEntry &entry);
    void lastEntryRemoved();

private:
    void add(ResultEntry entry);

    std::vector<ResultEntry> m_entries;
};

} // namespace draw
