#pragma once

#include <QList>
#include <QString>

#include <mutex>

namespace plat {

// A copy of a box's lines that another thread may read while the UI thread
// edits the box. The UI thread keeps it current by replacing the blocks an
// edit touched; readers take the lock only long enough to read one count or
// copy one line (a reference-count bump), so a read costs the same at ten
// lines as at a million and can never wait on the UI thread's event loop.
//
// It stores the box's blocks, the pieces between breaks: a text ending in a
// break has an empty last block, which is not a line.
class LineMirror
{
public:
    LineMirror() : m_blocks{QString()} {}

    int count() const;
    QString line(int index) const;

    // UI thread: `removed` blocks from `first` on were replaced by `inserted`.
    void replaceBlocks(int first, int removed, QList<QString> inserted);
    void reset(QList<QString> blocks);
    QList<QString> blocks() const;
    // Indexes of the lines equal to `line`, in ascending order.
    QList<int> indexesOf(const QString &line) const;

private:
    mutable std::mutex m_mutex;
    QList<QString> m_blocks; // never empty: an empty box has one empty block
};

} // namespace plat
