#pragma once

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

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

    // Cuts the pause after a pick short, so that a cleared rolling flag ends
    // the worker at once rather than after the rest of its 10 ms. Call it
    // after clearing the flag; any thread may.
    void Wake();

    // Waits until the worker has ended. Past it, everything the worker did
    // happens before what the caller does next, for ThreadSanitizer too:
    // QThread::wait's own synchronisation is inside Qt, which it cannot see.
    void AwaitEnd();

protected:
    void run() override;

private:
    std::mutex m_pauseLock;
    std::condition_variable m_pauseEnd;
};
