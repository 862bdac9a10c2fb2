#include "draw/resultslist.h"

namespace draw {

void ResultsList::addPrize(const QString &name)
{
    add({ResultEntry::Kind::Prize, name, QString(), QDateTime()});
}

void ResultsList::addWinner(const QString &text, const QString &prize, const QDateTime &drawn)
{
    add({ResultEntry::Kind::Winner, text, prize, drawn});
}

void ResultsList::removeLast()
{
    if (m_entries.empty())
        return;
    m_entries.pop_back();
    emit lastEntryRemoved();
}

void ResultsList::add(ResultEntry entry)
{
    m_entries.push_back(entry);
    // A copy goes out: whoever follows the list may change it in turn.
    emit entryAdded(entry);
}

} // namespace draw
