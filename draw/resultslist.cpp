/*
 * Adding and restoring both end in one private append, which stores an entry before signalling it,
 * so a follower already finds it in the list.
 */
#include "draw/resultslist.h"

namespace draw {

void ResultsList::addPrize(const QString &name)
{
    if (m_journal)
        m_journal->prizeAdded(name);
    add({ResultEntry::Kind::Prize, name, QString(), QDateTime()});
}

void ResultsList::addWinner(const QString &text, const QString &prize, const QDateTime &drawn,
                            quint64 list)
{
    add({ResultEntry::Kind::Winner, text, prize, drawn, list});
}

void ResultsList::removeLast()
{
    if (m_entries.empty())
        return;
    // Journaled before the removal, while the entry can still be read: the last of three is
    // recorded as index 2.
    if (m_journal)
        m_journal->resultLineDeleted(int(m_entries.size()) - 1, m_entries.back().text);
    m_entries.pop_back();
    emit lastEntryRemoved();
}

void ResultsList::restore(const std::vector<ResultEntry> &entries)
{
    // Bypasses removeLast(), which would journal each deletion.
    while (!m_entries.empty()) {
        m_entries.pop_back();
        emit lastEntryRemoved();
    }
    for (const ResultEntry &entry : entries)
        add(entry);
}

void ResultsList::add(ResultEntry entry)
{
    m_entries.push_back(entry);
    // A copy goes out: whoever follows the list may change it in turn.
    emit entryAdded(entry);
}

} // namespace draw
