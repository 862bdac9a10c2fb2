#pragma once

// What the program sets up before it makes its window: the icon and desktop
// entry its windows carry, the look that keeps the design colours, the
// caption of its boxes, and Qt's own texts in Chinese. Call once, right
// after the application object is made.
void prepareApplication();

#include "journal/journal.h"
#include "journal/lastevent.h"

#include <QString>

#include <memory>
#include <optional>

class MainWindow;

// This run's journal, made in `folder` once the previous run's journal has
// been read back: before this one exists, the newest journal there is the
// previous run's.
struct JournalStart
{
    std::unique_ptr<journal::DrawJournal> journal;
    std::optional<journal::LastEvent> lastEvent;
};
JournalStart openJournal(const QString &folder);

// Asks over the window, as soon as it is up, whether to bring back an event
// left with its results unsaved. The operator sees what the answer restores
// into. `window` must be shown and outlive the event loop's next turn.
void offerLastEvent(MainWindow &window, const std::optional<journal::LastEvent> &event);
