#include "platform/os/largepages.h"

#include <cstdint>
#include <sys/mman.h>

namespace plat::os {

void preferLargePages(void *data, qint64 size)
{
#ifdef MADV_HUGEPAGE
    // Only whole large pages inside the buffer can be given; the edges stay
    // as they are.
    constexpr std::uintptr_t Large = std::uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t from = (begin + Large - 1) & ~(Large - 1);
    const std::uintptr_t to = (begin + std::uintptr_t(size)) & ~(Large - 1);
    if (size > 0 && to > from)
        ::madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

} // namespace plat::os
