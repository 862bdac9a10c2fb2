/*
 * Guards a list of text blocks with one mutex that each method takes for itself. Writers keep at
 * least one block in the list, since count(), line() and indexesOf() inspect the last one to tell
 * blocks from lines. The list can change between two calls, so line() checks its index again.
 */
#include "linemirror.h"

namespace plat {

int LineMirror::count() const
{
    std::lock_guard lock(m_mutex);
    const auto n = static_cast<int>(m_blocks.size());
    // Blocks "a", "b", "" give 2 lines, and so do "a", "b".
    return m_blocks.constLast().isEmpty() ? n - 1 : n;
}

QString LineMirror::line(int index) const
{
    std::lock_guard lock(m_mutex);
    const auto n = static_cast<int>(m_blocks.size());
    // Worked out again here because count() would lock the non-recursive mutex a second time.
    const int lines = m_blocks.constLast().isEmpty() ? n - 1 : n;
    if (index < 0 || index >= lines)
        return {};
    return m_blocks.at(index);
}

void LineMirror::replaceBlocks(int first, int removed, QList<QString> inserted)
{
    std::lock_guard lock(m_mutex);
    Q_ASSERT(first >= 0 && removed >= 0 && first + removed <= m_blocks.size());
    const auto common = std::min<qsizetype>(removed, inserted.size());
    // Overlapping blocks are overwritten in place, so later blocks shift at most once. With first
    // 2, removed 1 and three inserted, block 2 is overwritten, then two empty blocks open at 3 and
    // are filled.
    for (qsizetype k = 0; k < common; ++k)
        m_blocks[first + k] = std::move(inserted[k]);
    if (removed > common)
        m_blocks.remove(first + common, removed - common);
    else if (inserted.size() > common)
        m_blocks.insert(first + common, inserted.size() - common, QString());
    for (qsizetype k = common; k < inserted.size(); ++k)
        m_blocks[first + k] = std::move(inserted[k]);
    if (m_blocks.isEmpty())
        m_blocks.append(QString());
}

void LineMirror::reset(QList<QString> blocks)
{
    if (blocks.isEmpty())
        blocks.append(QString());
    std::lock_guard lock(m_mutex);
    m_blocks = std::move(blocks);
}

QList<QString> LineMirror::blocks() const
{
    std::lock_guard lock(m_mutex);
    return m_blocks;
}

QList<int> LineMirror::indexesOf(const QString &line) const
{
    std::lock_guard lock(m_mutex);
    const auto n = static_cast<int>(m_blocks.size());
    const int lines = m_blocks.constLast().isEmpty() ? n - 1 : n;
    QList<int> found;
    for (int i = 0; i < lines; ++i) {
        if (m_blocks.at(i) == line)
            found.append(i);
    }
    return found;
}

} // namespace plat
