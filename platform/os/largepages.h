#pragma once

#include <QtGlobal>

// How the program's largest buffers are laid out in memory. One file of this
// folder implements it for each system.
namespace plat::os {

// Asks the system to back `size` bytes at `data`, not yet written, with
// large pages where it can: a buffer of tens of megabytes, such as an
// imported list, is then filled without a page fault every 4 KiB, which on
// some virtual machines costs more than the work itself. Only a hint: the
// memory is the same either way.
void preferLargePages(void *data, qint64 size);

} // namespace plat::os
