#include "platform/widgets/framepacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QTimerEvent>
#include <QWidget>

#include <cmath>

namespace plat {

namespace {
// What a screen that tells no refresh rate is taken to have.
constexpr double DefaultHz = 60.0;
} // namespace

FramePacer::FramePacer(QWidget *window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

qint64 FramePacer::frameNs() const
{
    const QScreen *screen = m_window->screen();
    double hz = screen ? screen->refreshRate() : DefaultHz;
    if (!(hz >= 1.0))
        hz = DefaultHz;
    return static_cast<qint64>(1e9 / hz);
}

bool FramePacer::eventFilter(QObject *watched, QEvent *event)
{
    // Qt paints everything marked in a window when the window receives an
    // update request; it sends no other until that one is handled.
    if (watched != m_window || event->type() != QEvent::UpdateRequest)
        return QObject::eventFilter(watched, event);
    const qint64 frame = frameNs();
    // A timer's millisecond may fire a little early: that much counts as due.
    constexpr qint64 Slack = 1000000;
    const qint64 since = m_sincePass.isValid() ? m_sincePass.nsecsElapsed() : frame;
    if (since + Slack >= frame) {
        m_due.stop();
        m_sincePass.start();
        ++m_passes;
        return false;
    }
    if (!m_due.isActive()) {
        const auto waitMs = static_cast<int>(std::ceil(double(frame - since) / 1e6));
        m_due.start(std::max(1, waitMs), Qt::PreciseTimer, this);
    }
    return true;
}

void FramePacer::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_due.timerId())
        return QObject::timerEvent(event);
    m_due.stop();
    QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

} // namespace plat
