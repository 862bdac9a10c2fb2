#pragma once

#include "platform/core/lines/linestore.h"

#include <QString>

#include <memory>
#include <mutex>

namespace plat {

// The lines of a box as another thread reads them while the UI thread edits
// the box. The UI thread publishes every state of the box's list as it
// comes: a LineTable, which never changes once made and shares its
// unchanged chunks with the box, so publishing costs the same at ten lines
// as at a million. Readers take the lock only long enough to find one count
// or copy one line, so a read never waits on the UI thread's event loop.
class LineMirror
{
public:
    LineMirror() : m_table(LineTable::parse(QString())) {}

    int count() const;
    QString line(int index) const;

    // UI thread: this is the list now.
    void publish(std::shared_ptr<const LineTable> table);
    std::shared_ptr<const LineTable> table() const;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<const LineTable> m_table;
};

} // namespace plat
