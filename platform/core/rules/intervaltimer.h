#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>

#include <cstdint>

namespace plat {

// A periodic timer with the restart rules the draw relies on:
//  - setting the interval it already has, or the enabled state it already
//    has, changes nothing (the running period goes on);
//  - any real change stops the running period and, if the timer is then
//    enabled with a non-zero interval, starts a new one;
//  - an interval of 0 gives no ticks at all;
//  - the interval is an unsigned 32-bit count of milliseconds, so it may be
//    longer than QTimer can take in one go; such a period is waited out in
//    pieces and never ends early.
// Ticks arrive on the owning thread's event loop, also inside modal boxes.
// A new timer is disabled, with an interval of one second.
class IntervalTimer : public QObject
{
    Q_OBJECT

public:
    explicit IntervalTimer(QObject *parent = nullptr);

    std::uint32_t interval() const { return m_interval; }
    void setInterval(std::uint32_t ms);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // How many periods have been started: lets tests see whether a call
    // restarted the period without waiting for ticks.
    quint64 periodsStarted() const { return m_periods; }
    // Milliseconds left in the running period, or -1 when none runs.
    qint64 remainingTime() const;

    // Delivers one tick now, as if the period had run out; the running
    // period is not touched. For tests, which cannot wait for real periods.
    void triggerTick() { emit timeout(); }

signals:
    void timeout();

private:
    void restart();
    void armPiece();
    void onPiece();

    QTimer m_piece;
    QDeadlineTimer m_deadline;
    std::uint32_t m_interval = 1000;
    bool m_enabled = false;
    quint64 m_periods = 0;
};

} // namespace plat
