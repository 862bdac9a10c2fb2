#pragma once

// What the suites without a window use for a participant list: the lines of
// any list, and the pool the window keeps.

#include "platform/core/lines/linebox.h"
#include "platform/core/lines/linedocument.h"
#include "platform/core/lines/linemirror.h"
#include "platform/core/lines/linestore.h"

#include <QStringList>

// The lines of a box, a store or a mirror, in order.
template <typename Lines> QStringList linesOf(const Lines &lines)
{
    QStringList out;
    for (int i = 0; i < lines.count(); ++i)
        out << lines.line(i);
    return out;
}

// A participant list as the window keeps it: the pool its box shows, every
// edit published at once, where the worker reads it.
class Participants final : public plat::LineDocument
{
public:
    QStringList lines() const { return linesOf(*this); }
};
