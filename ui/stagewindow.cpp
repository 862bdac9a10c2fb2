/*
 * Paints a full-screen board from values pushed in by the operator's window; the content setters
 * store a value and request a repaint of the bands it affects. A mode decides what the big band
 * shows: the prize when idle, the latest rolling name, or the held winner. Two timers act between
 * pushes: one ends a hold so that the waiting draw shows, the other turns the pages of the
 * winners' grid. Painting, repaint requests and page arithmetic all take their geometry from the
 * same bands, computed afresh from the window's size.
 */
#include "ui/stagewindow.h"

#include "platform/widgets/fonts.h"
#include "platform/widgets/framepacer.h"
#include "platform/widgets/largetype.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace {

// Seen from the back of a bright room: light type on a deep red, nothing
// pale or thin.
const QColor Background(120, 0, 0);
// Gold sets a held winner apart from the names rolling past in white.
const QColor Gold(255, 215, 0);
const QColor White(255, 255, 255);
const QColor Cell(150, 16, 16);

// A page of winners stays this long before the next one shows, while no
// draw rolls.
constexpr int PageTurnMs = 6000;

// Callers pass 0 where the real size is fitted later; the clamp keeps the font request at one
// pixel or more.
QFont stageFont(int pixels)
{
    return plat::designFont(plat::Face::Song, std::max(pixels, 1), true);
}

} // namespace

StageWindow::StageWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Stage"));
    setWindowTitle(QStringLiteral("抽奖平台"));
    // The keyboard stays with the operator: never activated, never focused.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Qt clears nothing before a paint, so paintEvent must fill the whole dirty rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setCursor(Qt::BlankCursor);
    // A hundred picks a second, painted once a frame of its screen.
    new plat::FramePacer(this);
}

void StageWindow::placeOn(QScreen *screen)
{
    if (!screen)
        return;
    const bool shown = isVisible();
    // Geometry is compared as well as the screen, so a changed resolution on the same screen is
    // still applied.
    if (shown && this->screen() == screen && geometry() == screen->geometry())
        return;
    // Moved to another screen: taken off the old one first, since a window
    // manager keeps a full-screen window where it is.
    if (shown && this->screen() != screen)
        hide();
    // After the hide above, the window stays hidden until the caller shows it again, as
    // MainWindow::placeStage does.
    setScreen(screen);
    setGeometry(screen->geometry());
    // Full screen as well, so that a window manager puts no panel over it.
    setWindowState(windowState() | Qt::WindowFullScreen);
}

bool StageWindow::event(QEvent *event)
{
    // Activated anyway, or hidden while active (its screen unplugged): the
    // keyboard goes back to the operator's window, not to the stage or to
    // nobody. Later, once the platform has delivered its own activations.
    if (event->type() == QEvent::WindowActivate ||
        (event->type() == QEvent::Hide && isActiveWindow())) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Focus is looked up when the queued call runs, not when the event came. Null
                // means no window of this program has it; if another of its windows does, such as
                // a dialog, that one keeps the keyboard.
                QWindow *focus = QGuiApplication::focusWindow();
                if (m_operatorWindow && m_operatorWindow->isVisible() &&
                    (!focus || focus == windowHandle()))
                    m_operatorWindow->activateWindow();
            },
            Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

void StageWindow::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    update(areas().title);
}

void StageWindow::setPrize(const QString &prize)
{
    if (prize == m_prize)
        return;
    m_prize = prize;
    // The whole window, because the big band shows the prize too while the stage is idle.
    update();
}

void StageWindow::setPoolCount(int count)
{
    if (count == m_poolCount)
        return;
    m_poolCount = count;
    update(areas().count);
}

void StageWindow::setWinners(const QList<Winner> &winners)
{
    if (winners == m_winners)
        return;
    // A longer list jumps to the last page, where the newest winners are. One of the same length,
    // as when a fingerprint arrives, leaves the page alone, and a shorter one moves it only if
    // that page no longer exists.
    const bool more = winners.size() > m_winners.size();
    m_winners = winners;
    if (more || m_page >= pageCount())
        showLastPage();
    // A running timer is not restarted, so frequent updates cannot keep putting off the next page.
    if (pageCount() > 1 && m_mode != Mode::Rolling) {
        if (!m_pageTurn.isActive())
            m_pageTurn.start(PageTurnMs, this);
    } else {
        m_pageTurn.stop();
    }
    const Areas a = areas();
    update(a.grid.united(a.pageMark));
}

void StageWindow::showRolling(const QString &name)
{
    // Stored even during a hold, so that the latest pick, not the first, appears when the hold
    // ends.
    m_rolling = name;
    // The end timer is started by the first pick that arrives during the hold; with no new draw
    // the winner simply stays up. For a hold of 3000 ms with 1200 elapsed it is set to 1801. Once
    // the hold time has passed, a pick goes straight on to the switch below.
    if (m_mode == Mode::Held && m_heldSince.isValid() && m_heldSince.elapsed() < m_holdMs) {
        // The winner stays up its while; the draw rolls on meanwhile.
        if (!m_holdEnds.isActive())
            m_holdEnds.start(int(m_holdMs - m_heldSince.elapsed()) + 1, this);
        return;
    }
    if (m_mode != Mode::Rolling) {
        m_mode = Mode::Rolling;
        // The grid stays on the page of the newest winners while it rolls.
        m_pageTurn.stop();
        showLastPage();
        update();
        return;
    }
    // Already rolling: only the name's band is repainted, so a fast run does not redraw the grid
    // for each pick.
    update(areas().big);
}

void StageWindow::holdWinner(const Winner &winner, int holdMs)
{
    // A timer left over from the previous hold would cut this one short.
    m_holdEnds.stop();
    m_mode = Mode::Held;
    m_held = winner;
    m_holdMs = holdMs;
    m_heldSince.start();
    // Rolling stopped the page turns; they resume while the winner is held.
    if (pageCount() > 1 && !m_pageTurn.isActive())
        m_pageTurn.start(PageTurnMs, this);
    update();
}

void StageWindow::updateHeld(const std::optional<Winner> &winner)
{
    // Results may change while a draw rolls; that must not disturb the rolling name. A changed
    // winner below replaces only the text: the hold's clock runs on from holdWinner.
    if (m_mode != Mode::Held)
        return;
    if (!winner) {
        // Taken back: the stage shows the prize again, not a winner gone.
        m_mode = Mode::Idle;
        // Otherwise the name that was waiting behind the hold could still take over the stage.
        m_holdEnds.stop();
        update();
    } else if (!(*winner == m_held)) {
        m_held = *winner;
        update();
    }
}

int StageWindow::winnersPerPage() const
{
    const QRect grid = areas().grid;
    // On a 1920 by 1080 screen the grid is 367 high and a cell 97, giving 3 rows; 1920 / 453.6
    // rounds to 4 columns, so a page holds 12. paintGrid repeats the row arithmetic, and the two
    // must stay in step.
    const int cellHeight = std::max(1, height() * 9 / 100);
    const int rows = std::max(1, grid.height() / cellHeight);
    const int columns = std::max(2, int(std::lround(width() / (height() * 0.42))));
    return rows * columns;
}

int StageWindow::pageCount() const
{
    const int per = winnersPerPage();
    // Rounds up: 13 winners at 12 a page make (13 + 11) / 12 = 2 pages. An empty list still counts
    // as one page, so page 0 is always valid.
    return std::max(1, int((m_winners.size() + per - 1) / per));
}

void StageWindow::showLastPage()
{
    m_page = pageCount() - 1;
}

QRect StageWindow::bigArea() const
{
    return areas().big;
}

StageWindow::Areas StageWindow::areas() const
{
    const int w = width();
    const int h = height();
    const int margin = w * 3 / 100;
    // Top and bottom are percentages of the height. At 1080 high, band(23, 52) starts at 248 and
    // is 313 high.
    const auto band = [&](int top, int bottom) {
        return QRect(margin, h * top / 100, w - 2 * margin, h * (bottom - top) / 100);
    };
    Areas a;
    a.title = band(1, 13);
    const QRect row = band(14, 21);
    a.prize = QRect(row.left(), row.top(), row.width() * 6 / 10, row.height());
    // QRect::right() is the last column inside the rectangle, hence the + 1. The count takes
    // whatever width the prize leaves, so rounding loses no pixel.
    a.count = QRect(a.prize.right() + 1, row.top(), row.width() - a.prize.width(), row.height());
    a.big = band(23, 52);
    a.fingerprint = band(52, 58);
    a.grid = band(60, 94);
    a.pageMark = band(94, 99);
    return a;
}

int StageWindow::fittedPixelSize(QFont font, const QString &text, qreal width, int most)
{
    // The font is a copy, so trying sizes does not touch the caller's. If text measures 1500 at
    // 200 pixels and must fit 1000, the search starts at 133 and steps down until it fits,
    // stopping at 1 even if that is still too wide.
    font.setPixelSize(std::max(most, 1));
    const qreal wide = QFontMetricsF(font).horizontalAdvance(text);
    if (wide <= width || most <= 1)
        return most;
    // Type widens with its size, nearly in proportion; hinting may leave it
    // a pixel or two wider, hence the steps down.
    int pixels = std::max(1, int(most * width / wide));
    for (; pixels > 1; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetricsF(font).horizontalAdvance(text) <= width)
            break;
    }
    return pixels;
}

QString StageWindow::fingerprintText(const QString &fingerprint)
{
    return QStringLiteral("名单指纹 %1").arg(fingerprint);
}

void StageWindow::resizeEvent(QResizeEvent *event)
{
    // Rows and columns follow the window's size, so a resize can lower the page count and leave
    // the current page past the end.
    QWidget::resizeEvent(event);
    if (m_page >= pageCount())
        showLastPage();
}

void StageWindow::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_holdEnds.timerId()) {
        // A QBasicTimer repeats until stopped; stopping it here makes the hold's end fire once.
        m_holdEnds.stop();
        // The hold is over: the draw that rolled meanwhile shows.
        if (m_mode == Mode::Held && !m_rolling.isEmpty()) {
            m_mode = Mode::Rolling;
            m_pageTurn.stop();
            showLastPage();
            update();
        }
    } else if (event->timerId() == m_pageTurn.timerId()) {
        // A resize can bring the winners down to one page without stopping the timer, so the need
        // for it is checked again here.
        if (m_mode == Mode::Rolling || pageCount() <= 1) {
            m_pageTurn.stop();
            return;
        }
        // After the last page comes the first: with two pages, page 1 goes to (1 + 1) % 2 = 0.
        m_page = (m_page + 1) % pageCount();
        const Areas a = areas();
        update(a.grid.united(a.pageMark));
    } else {
        QWidget::timerEvent(event);
    }
}

void StageWindow::drawFitted(QPainter &painter, const QRect &area, const QString &text, QFont font,
                             int most, Qt::Alignment align)
{
    if (text.isEmpty() || area.isEmpty())
        return;
    // Whatever size the font came with is replaced here; only its face and weight matter to this
    // method.
    font.setPixelSize(fittedPixelSize(font, text, area.width(), most));
    painter.setFont(font);
    painter.drawText(area, int(align | Qt::AlignVCenter) | Qt::TextSingleLine, text);
}

void StageWindow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.fillRect(dirty, Background);
    const Areas a = areas();

    // Bands outside the dirty rectangle are skipped, which saves measuring and fitting their text
    // when only the rolling name changed.
    if (dirty.intersects(a.title)) {
        painter.setPen(Gold);
        drawFitted(painter, a.title, m_title, stageFont(0), a.title.height() * 8 / 10,
                   Qt::AlignHCenter);
    }
    if (dirty.intersects(a.prize)) {
        painter.setPen(Gold);
        drawFitted(painter, a.prize, m_prize, stageFont(0), a.prize.height() * 8 / 10,
                   Qt::AlignLeft);
    }
    if (dirty.intersects(a.count)) {
        painter.setPen(White);
        drawFitted(painter, a.count, QStringLiteral("参与人数 %1").arg(m_poolCount), stageFont(0),
                   a.count.height() * 7 / 10, Qt::AlignRight);
    }
    if (dirty.intersects(a.big))
        paintBig(painter, a.big);
    if (dirty.intersects(a.fingerprint) && m_mode == Mode::Held && !m_held.fingerprint.isEmpty()) {
        painter.setPen(White);
        drawFitted(painter, a.fingerprint, fingerprintText(m_held.fingerprint), stageFont(0),
                   a.fingerprint.height() * 8 / 10, Qt::AlignHCenter);
    }
    if (dirty.intersects(a.grid) || dirty.intersects(a.pageMark))
        paintGrid(painter, a.grid);
    if (dirty.intersects(a.pageMark) && pageCount() > 1) {
        painter.setPen(White);
        drawFitted(painter, a.pageMark,
                   QStringLiteral("第%1/%2页").arg(m_page + 1).arg(pageCount()), stageFont(0),
                   a.pageMark.height() * 8 / 10, Qt::AlignRight);
    }
}

void StageWindow::paintBig(QPainter &painter, const QRect &area)
{
    QString text;
    switch (m_mode) {
    case Mode::Rolling:
        text = m_rolling;
        painter.setPen(White);
        break;
    case Mode::Held:
        text = m_held.name;
        painter.setPen(Gold);
        break;
    case Mode::Idle:
        text = m_prize;
        painter.setPen(Gold);
        break;
    }
    if (text.isEmpty())
        return;
    // A band 313 high allows at most 266 pixels, which the step below brings to 264. Rounding only
    // ever goes down, so the fitted text still fits.
    int pixels = fittedPixelSize(stageFont(0), text, area.width(), area.height() * 85 / 100);
    // In steps, so that names of about the same width share their glyphs'
    // pictures.
    if (pixels > 64)
        pixels -= pixels % 4;
    m_bigPixels = pixels;
    const QFont font = stageFont(pixels);
    // The size is part of the font, so a resize that changes it also forces a new layout. With
    // wrapping off, a single line is enough, and it must be created between beginLayout and
    // endLayout.
    if (m_bigLayout.text() != text || m_bigLayoutFont != font) {
        m_bigLayout.setText(text);
        m_bigLayout.setFont(font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        m_bigLayout.setTextOption(option);
        m_bigLayout.beginLayout();
        QTextLine line = m_bigLayout.createLine();
        if (line.isValid())
            line.setPosition(QPointF(0, 0));
        m_bigLayout.endLayout();
        m_bigLayoutFont = font;
    }
    const QRectF bounds = m_bigLayout.boundingRect();
    const QPointF topLeft(area.left() + (area.width() - bounds.width()) / 2,
                          area.top() + (area.height() - bounds.height()) / 2);
    // A hundred names a second in type this large: each glyph is filled once
    // and then copied (see GlyphPictures).
    if (!plat::GlyphPictures::pays(font, devicePixelRatioF()) ||
        !plat::GlyphPictures::shared().draw(&painter, m_bigLayout, topLeft))
        m_bigLayout.draw(&painter, topLeft);
}

void StageWindow::paintGrid(QPainter &painter, const QRect &area)
{
    const int per = winnersPerPage();
    const int cellHeight = std::max(1, height() * 9 / 100);
    const int rows = std::max(1, area.height() / cellHeight);
    // Recovers the column count from winnersPerPage, since per is rows times columns.
    const int columns = std::max(1, per / rows);
    const int cellWidth = area.width() / columns;
    const int first = m_page * per;
    const int gap = std::max(2, cellHeight / 12);
    // The last page may be partly filled, so the loop also ends where the list does.
    for (int k = 0; k < per && first + k < m_winners.size(); ++k) {
        const Winner &w = m_winners[first + k];
        // Cells fill row by row: with 4 columns, k = 5 lands in column 1 of row 1, both counted
        // from 0.
        const QRect cell(area.left() + (k % columns) * cellWidth,
                         area.top() + (k / columns) * cellHeight, cellWidth - gap,
                         cellHeight - gap);
        painter.fillRect(cell, Cell);
        const QRect inner = cell.adjusted(gap * 2, gap, -gap * 2, -gap);
        const QRect name(inner.left(), inner.top(), inner.width(), inner.height() * 70 / 100);
        const QRect print(inner.left(), name.bottom() + 1, inner.width(),
                          inner.height() - name.height());
        painter.setPen(White);
        drawFitted(painter, name, w.name, stageFont(0), name.height() * 9 / 10, Qt::AlignHCenter);
        // The name's rectangle is the same with or without a fingerprint, so a name does not shift
        // when its fingerprint arrives.
        if (!w.fingerprint.isEmpty())
            drawFitted(painter, print, fingerprintText(w.fingerprint), stageFont(0),
                       print.height() * 9 / 10, Qt::AlignHCenter);
    }
}
