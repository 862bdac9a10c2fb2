#include "TVorn.h"

#include "main.h"
#include "pick.h"

#include <chrono>

namespace {
// The most of one entry the rolling displays show. An entry can be a whole
// 64 MiB file without line breaks; shown in full a hundred times a second it
// would freeze the screen and fill memory with the rolling list. The winner
// is always recorded in full, from the list itself.
constexpr qsizetype MaxShown = 1024;

constexpr std::chrono::milliseconds Pause{10};
} // namespace

void DispVorn::Wake()
{
    // Taking the lock orders the cleared flag against the worker's test of
    // it: either the worker sees it before it starts waiting, or it is
    // already waiting and gets the notification.
    {
        std::lock_guard lock(m_pauseLock);
    }
    m_pauseEnd.notify_all();
}

void DispVorn::AwaitEnd()
{
    wait();
    std::lock_guard lock(m_pauseLock);
}

void DispVorn::run()
{
    TForm1 *form = Form1;
    while (form->Rolling.load()) {
        const int n = form->ParticipantLines.count();
        const auto index = static_cast<std::int32_t>(draw::freshPick(static_cast<std::uint32_t>(n)));
        // Stored before the displays change, so it is never behind what is shown.
        PickIndex.store(index);
        QString text = form->ParticipantLines.line(index);
        if (text.size() > MaxShown)
            text.truncate(MaxShown);
        QMetaObject::invokeMethod(
            form, [form, text] { form->ShowPick(text); }, Qt::QueuedConnection);
        // The pace of the draw: a full pause unless the draw is stopped.
        std::unique_lock lock(m_pauseLock);
        m_pauseEnd.wait_for(lock, Pause, [form] { return !form->Rolling.load(); });
    }
    // Released last, so that AwaitEnd orders all of the above before its caller.
    std::lock_guard lock(m_pauseLock);
}
