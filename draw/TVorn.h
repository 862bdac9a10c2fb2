#pragma once

#include <QThread>

#include <atomic>
#include <cstdint>

// The rolling worker of one draw: about every 10 ms it picks a random
// participant, shows it in the current-pick field and adds it to the rolling
// list, until the window clears its rolling flag. Its last pick is the
// draw's winner. It never touches a widget: the displays are updated by
// queued calls on the UI thread, and the participants are read from the
// window's lock-guarded copy of the list.
class DispVorn : public QThread
{
    Q_OBJECT

public:
    using QThread::QThread;

    // Participant index of the latest pick; 0 before the first. The window
    // reads it once the worker has ended.
    std::atomic<std::int32_t> PickIndex{0};

protected:
    void run() override;
};
