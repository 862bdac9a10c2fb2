#include "platform/os/largepages.h"

namespace plat::os {

void preferLargePages(void *data, qint64 size)
{
    // Windows gives large pages only to a process holding the right to lock
    // memory, which an ordinary user's program has not.
    Q_UNUSED(data);
    Q_UNUSED(size);
}

} // namespace plat::os
