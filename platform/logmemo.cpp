/*
 * Shows a list of lines in a scroll area whose bar counts rows, not pixels, so its value is the
 * index of the top line. Edits change m_lines first, then refit the scroll range to the new count,
 * then request a repaint. Painting fetches just the lines that fit the viewport.
 */
#include "logmemo.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>

namespace plat {

LogMemo::LogMemo(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    verticalScrollBar()->setSingleStep(1);
}

void LogMemo::append(const QString &line)
{
    QScrollBar *bar = verticalScrollBar();
    m_lines.append(line);
    // Must precede setValue(), which clamps to the current maximum.
    updateScrollRange();
    // The newest line comes into view, as with a box that scrolls with its
    // insertion point.
    bar->setValue(bar->maximum());
    viewport()->update();
}

void LogMemo::deleteLine(int index)
{
    m_lines.deleteLine(index);
    updateScrollRange();
    viewport()->update();
}

void LogMemo::setText(const QString &text)
{
    m_lines.setText(text);
    updateScrollRange();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void LogMemo::removeEqual(const QString &line)
{
    m_lines.removeEqual(line);
    updateScrollRange();
    viewport()->update();
}

int LogMemo::lineHeight() const
{
    // At least 1, as visibleLines() and paintEvent() divide by it.
    return std::max(1, fontMetrics().height());
}

int LogMemo::visibleLines() const
{
    return std::max(1, viewport()->height() / lineHeight());
}

void LogMemo::updateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    // The unterminated or empty line after the last break is where the
    // insertion point sits; it takes a row, as in an edit box.
    const int rows = m_lines.count() + 1;
    bar->setPageStep(visibleLines());
    bar->setRange(0, std::max(0, rows - visibleLines()));
}

void LogMemo::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const int height = lineHeight();
    const int first = verticalScrollBar()->value();
    // One row extra covers a line cut off at the bottom edge: 105 pixels at height 20 give 6 rows.
    const int rows = viewport()->height() / height + 1;
    const int width = viewport()->width();
    for (int r = 0; r < rows; ++r) {
        const int index = first + r;
        if (index >= m_lines.count())
            break;
        painter.drawText(QRect(1, r * height, width - 1, height), Qt::AlignLeft | Qt::AlignVCenter,
                         m_lines.line(index));
    }
}

void LogMemo::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Read before the range changes. A view at 81 of 81 that shrinks by ten rows gets a maximum of
    // 91 and would otherwise stay at 81.
    const bool atEnd = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    updateScrollRange();
    if (atEnd)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogMemo::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // A new font changes the line height, and with it the page step and range.
    if (event->type() == QEvent::FontChange)
        updateScrollRange();
}

} // namespace plat
