#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>

class QWidget;

namespace plat {

// Holds a window's painting to one pass per frame of its screen. Widgets only
// mark what changed; Qt then asks the window to paint it. Changes that come
// faster than the screen can show them (a hundred picks a second against a
// sixty-hertz screen) are painted together in the next frame instead of one
// pass each, and nothing is lost: the pass paints everything marked since
// the last one. A window that changes no faster than its screen paints as
// before, at once.
class FramePacer : public QObject
{
    Q_OBJECT

public:
    // Paces `window`, which must be a top-level widget; owned by it.
    explicit FramePacer(QWidget *window);

    // The shortest time between two painting passes, in nanoseconds.
    qint64 frameNs() const;
    // Painting passes the window has made since the pacer was made.
    qint64 passes() const { return m_passes; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QWidget *m_window;
    QElapsedTimer m_sincePass;
    QBasicTimer m_due;
    qint64 m_passes = 0;
};

} // namespace plat
