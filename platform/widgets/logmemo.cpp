#include "platform/widgets/logmemo.h"

#include "platform/widgets/largetype.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>

#include <algorithm>

namespace plat {

namespace {

// What a screen reader or another accessibility client reads: the list's
// text, with CR LF breaks, read-only. The text is made when it is asked for.
class LogMemoAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit LogMemoAccessible(LogMemo *memo) : QAccessibleWidget(memo, QAccessible::EditableText)
    {
    }

    const LogMemo *memo() const { return static_cast<const LogMemo *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiLine = true;
        s.readOnly = true;
        s.selectableText = true;
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? memo()->text() : QAccessibleWidget::text(t);
    }

    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return characterCount(); }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override
    {
        const QString all = memo()->text();
        start = std::clamp<int>(start, 0, static_cast<int>(all.size()));
        end = std::clamp<int>(end, start, static_cast<int>(all.size()));
        return all.sliced(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(memo()->text().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }
};

QAccessibleInterface *accessibleLogMemo(const QString &className, QObject *object)
{
    if (className == QLatin1String(LogMemo::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new LogMemoAccessible(static_cast<LogMemo *>(object));
    return nullptr;
}

} // namespace

LogMemo::LogMemo(QWidget *parent) : QAbstractScrollArea(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleLogMemo);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(1);
    // More than a screen of lines, of the few entries a draw rolls through.
    m_pictures.setMaxCost(64);
}

void LogMemo::append(const QString &line)
{
    QScrollBar *bar = verticalScrollBar();
    const bool told = QAccessible::isActive();
    const int at = told ? static_cast<int>(m_lines.text().size()) : 0;
    m_lines.append(line);
    if (told) {
        QAccessibleTextInsertEvent event(this, at, line + QStringLiteral("\r\n"));
        QAccessible::updateAccessibility(&event);
    }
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

std::optional<QRgb> LogMemo::paper() const
{
    if (m_paperChecked)
        return m_paper;
    m_paperChecked = true;
    m_paper.reset();
    QImage sample(viewport()->size() * viewport()->devicePixelRatioF(),
                  QImage::Format_ARGB32_Premultiplied);
    if (sample.isNull())
        return m_paper;
    sample.setDevicePixelRatio(viewport()->devicePixelRatioF());
    sample.fill(Qt::transparent);
    QPainter painter(&sample);
    drawBackground(&painter);
    painter.end();
    const QRgb first = sample.pixel(0, 0);
    if (qAlpha(first) != 255)
        return m_paper;
    for (int y = 0; y < sample.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(sample.constScanLine(y));
        if (std::any_of(row, row + sample.width(), [first](QRgb p) { return p != first; }))
            return m_paper;
    }
    m_paper = first;
    return m_paper;
}

void LogMemo::drawBackground(QPainter *painter) const
{
    QStyleOption background;
    background.initFrom(this);
    background.rect = rect().translated(-viewport()->pos());
    style()->drawPrimitive(QStyle::PE_Widget, &background, painter, this);
}

const QImage &LogMemo::pictureOf(const QString &line, int height) const
{
    const qreal ratio = viewport()->devicePixelRatioF();
    if (const QImage *kept = m_pictures.object(line); kept && kept->devicePixelRatio() == ratio)
        return *kept;
    const std::optional<QRgb> paper = this->paper();
    // On a plain background a picture fills its row, background and all,
    // and is copied over what was there. Otherwise it holds only the line,
    // no wider than the box: the rest would be cut off anyway.
    const int width = paper ? std::max(1, viewport()->width() - 1)
                            : std::clamp(fontMetrics().horizontalAdvance(line), 1,
                                         std::max(1, viewport()->width()));
    auto *picture = new QImage(QSize(width, height) * ratio,
                               paper ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    picture->setDevicePixelRatio(ratio);
    picture->fill(paper ? QColor::fromRgb(*paper) : QColor(Qt::transparent));
    QPainter painter(picture);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::Text));
    painter.setClipRect(QRect(0, 0, width, height));
    if (GlyphPictures::pays(font(), ratio)) {
        // A long list shows lines never seen before at every pick; in type
        // this large they are made of glyphs kept from the lines before.
        // Laid out as drawText lays out one line, centred in the row.
        QTextLayout layout(line, font());
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine only = layout.createLine();
        only.setLineWidth(0x01000000);
        layout.endLayout();
        const qreal textHeight = only.ascent() + only.descent();
        if (!GlyphPictures::shared().draw(&painter, layout, QPointF(0, (height - textHeight) / 2)))
            layout.draw(&painter, QPointF(0, (height - textHeight) / 2));
    } else {
        painter.drawText(QRect(0, 0, width, height), Qt::AlignLeft | Qt::AlignVCenter, line);
    }
    painter.end();
    m_pictures.insert(line, picture, 1);
    return *picture;
}

void LogMemo::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    const std::optional<QRgb> paper = this->paper();
    const int height = lineHeight();
    const int first = verticalScrollBar()->value();
    const int width = viewport()->width();
    // Only the rows the paint event asks for.
    const int top = std::max(0, dirty.top() / height);
    const int bottom = dirty.bottom() / height;
    const int last = std::min(bottom, m_lines.count() - 1 - first);
    // The background, which the box would paint beneath the lines; what
    // lies behind the box never shows through. On a plain background the
    // lines' own pictures cover their rows.
    QRegion background(dirty);
    if (paper && last >= top)
        background -= QRect(1, top * height, width - 1, (last - top + 1) * height);
    painter.save();
    painter.setClipRegion(background);
    if (paper)
        painter.fillRect(dirty, QColor::fromRgb(*paper));
    else
        drawBackground(&painter);
    painter.restore();
    // Each line clipped to the width of the line box it fills.
    painter.setClipRect(QRect(1, 0, width - 1, viewport()->height()), Qt::IntersectClip);
    for (int r = top; r <= last; ++r)
        painter.drawImage(QPoint(1, r * height), pictureOf(m_lines.line(first + r), height));
}

void LogMemo::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_pictures.clear();
    m_paperChecked = false;
    const bool atEnd = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    updateScrollRange();
    if (atEnd)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogMemo::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange) {
        m_pictures.clear();
        m_paperChecked = false;
    }
    if (event->type() == QEvent::FontChange) {
        updateScrollRange();
    }
}

} // namespace plat
