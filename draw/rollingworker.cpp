#include "draw/rollingworker.h"

#include "draw/pick.h"
#include "platform/core/lines/linemirror.h"

#include <chrono>

namespace draw {

namespace {
constexpr qsizetype MaxShown = 1024;
constexpr std::chrono::milliseconds Pause{10};
} // namespace

RollingWorker::RollingWorker(const plat::LineMirror &participants, const std::atomic<bool> &rolling)
    : m_participants(participants), m_rolling(rolling)
{
}

Pick RollingWorker::pickFrom(std::shared_ptr<const plat::LineTable> list, EntropySource &entropy)
{
    const int n = list->count();
    const auto index = static_cast<std::int32_t>(freshPick(static_cast<std::uint32_t>(n), entropy));
    QString text = list->line(index);
    return {index, std::move(text), n, std::move(list)};
}

QString RollingWorker::shown(const QString &text)
{
    return text.size() > MaxShown ? text.left(MaxShown) : text;
}

void RollingWorker::wake()
{
    // Taking the lock orders the cleared flag against the worker's test of
    // it: either the worker sees it before it starts waiting, or it is
    // already waiting and gets the notification.
    {
        std::lock_guard lock(m_pauseLock);
    }
    m_pauseEnd.notify_all();
}

void RollingWorker::awaitEnd()
{
    wait();
    std::lock_guard lock(m_pauseLock);
}

void RollingWorker::run()
{
    EntropySource entropy;
    while (m_rolling.load()) {
        // One state of the list for the whole pick: its index and its text
        // cannot come from two different lists.
        m_pick = pickFrom(m_participants.table(), entropy);
        emit picked(shown(m_pick->text));
        // The pace of the draw: a full pause unless the draw is stopped.
        std::unique_lock lock(m_pauseLock);
        m_pauseEnd.wait_for(lock, Pause, [this] { return !m_rolling.load(); });
    }
    // Released last, so that awaitEnd() orders all of the above before its caller.
    std::lock_guard lock(m_pauseLock);
}

} // namespace draw
