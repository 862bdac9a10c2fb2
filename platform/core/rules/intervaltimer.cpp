#include "platform/core/rules/intervaltimer.h"

#include <algorithm>
#include <chrono>

namespace plat {

namespace {
// QTimer takes an int of milliseconds; longer periods are waited in pieces.
constexpr qint64 MaxPiece = 24 * 60 * 60 * 1000;
} // namespace

IntervalTimer::IntervalTimer(QObject *parent) : QObject(parent)
{
    m_piece.setSingleShot(true);
    m_piece.setTimerType(Qt::PreciseTimer);
    connect(&m_piece, &QTimer::timeout, this, &IntervalTimer::onPiece);
}

void IntervalTimer::setInterval(std::uint32_t ms)
{
    if (ms == m_interval)
        return;
    m_interval = ms;
    restart();
}

void IntervalTimer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    restart();
}

qint64 IntervalTimer::remainingTime() const
{
    return m_piece.isActive() ? m_deadline.remainingTime() : -1;
}

void IntervalTimer::restart()
{
    m_piece.stop();
    if (!m_enabled || m_interval == 0)
        return;
    ++m_periods;
    m_deadline = QDeadlineTimer(std::chrono::milliseconds(m_interval), Qt::PreciseTimer);
    armPiece();
}

void IntervalTimer::armPiece()
{
    const qint64 left = std::clamp<qint64>(m_deadline.remainingTime(), 0, MaxPiece);
    m_piece.start(static_cast<int>(left));
}

void IntervalTimer::onPiece()
{
    if (!m_deadline.hasExpired()) {
        armPiece();
        return;
    }
    // The next period is armed before the tick is delivered: a handler that
    // opens a modal box keeps receiving ticks, and one that stops or changes
    // the timer overrides this.
    m_deadline = QDeadlineTimer(std::chrono::milliseconds(m_interval), Qt::PreciseTimer);
    armPiece();
    emit timeout();
}

} // namespace plat
