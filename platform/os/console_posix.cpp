/*
 * Writes text in the locale's encoding to stdout or stderr, flushing at once.
 */
#include "platform/os/console.h"

#include <cstdio>

namespace plat::os {

void printToConsole(const QString &text, bool toError)
{
    FILE *out = toError ? stderr : stdout;
    std::fputs(text.toLocal8Bit().constData(), out);
    std::fflush(out);
}

} // namespace plat::os
