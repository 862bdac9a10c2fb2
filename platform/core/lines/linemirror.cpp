#include "platform/core/lines/linemirror.h"

namespace plat {

int LineMirror::count() const
{
    std::lock_guard lock(m_mutex);
    return m_table->count();
}

QString LineMirror::line(int index) const
{
    std::lock_guard lock(m_mutex);
    return m_table->line(index);
}

void LineMirror::publish(std::shared_ptr<const LineTable> table)
{
    {
        std::lock_guard lock(m_mutex);
        m_table.swap(table);
    }
    // The state it replaces is let go outside the lock: its chunks may be
    // many, and the reader should not wait for them to be freed.
}

std::shared_ptr<const LineTable> LineMirror::table() const
{
    std::lock_guard lock(m_mutex);
    return m_table;
}

} // namespace plat
