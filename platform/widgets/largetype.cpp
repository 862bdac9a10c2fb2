#include "platform/widgets/largetype.h"

#include <QCoreApplication>
#include <QFontInfo>
#include <QGlyphRun>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLine>

#include <cmath>
#include <memory>

namespace plat {

namespace {

// Qt fills the outlines of glyphs larger than this, in device pixels.
constexpr int QtLargestCachedGlyph = 64;

// Pictures of a thousand glyphs of the rolling field's type at 4K, about as
// many characters as a long list of Chinese names uses.
constexpr qsizetype PictureBytes = 32 * 1024 * 1024;

// Places a glyph's origin can take inside a device pixel; as many as Qt
// gives its own smaller glyphs.
constexpr int Quarters = 4;

// Where `at` falls inside its pixel, in quarters, and the pixel.
std::pair<int, int> pixelAndQuarter(qreal at)
{
    int pixel = static_cast<int>(std::floor(at));
    int quarter = static_cast<int>(std::lround((at - pixel) * Quarters));
    if (quarter == Quarters) {
        ++pixel;
        quarter = 0;
    }
    return {pixel, quarter};
}

} // namespace

GlyphPictures::GlyphPictures()
{
    m_pictures.setMaxCost(PictureBytes);
}

GlyphPictures &GlyphPictures::shared()
{
    static GlyphPictures pictures;
    static const bool dropsWithTheApplication = [] {
        // The pictures hold on to fonts, which go with the application.
        qAddPostRoutine([] { pictures.m_pictures.clear(); });
        return true;
    }();
    Q_UNUSED(dropsWithTheApplication);
    return pictures;
}

bool GlyphPictures::pays(const QFont &font, qreal scale)
{
    const qreal device = QFontInfo(font).pixelSize() * scale;
    return device > QtLargestCachedGlyph && !font.underline() && !font.strikeOut() &&
           !font.overline();
}

GlyphPictures::Picture *GlyphPictures::paint(const Key &key)
{
    const qreal scale = key.scale64 / 64.0;
    const QPointF inside(key.quarterX / double(Quarters), key.quarterY / double(Quarters));
    const QRectF outline = key.font.boundingRect(key.glyph);
    // A pixel to spare on every side: antialiasing reaches past the outline.
    const QRect pixels = QRectF(outline.topLeft() * scale + inside, outline.size() * scale)
                             .toAlignedRect()
                             .adjusted(-1, -1, 1, 1);

    auto *picture = new Picture;
    picture->offset = pixels.topLeft();
    picture->image =
        QImage(pixels.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    picture->image.fill(Qt::transparent);
    QPainter painter(&picture->image);
    painter.setRenderHint(QPainter::TextAntialiasing, key.antialias);
    painter.setPen(QColor::fromRgba(key.colour));
    // The same fill Qt makes on the screen: the outline at the device's
    // scale, the origin as far into its pixel as it falls there.
    painter.translate(inside - QPointF(pixels.topLeft()));
    painter.scale(scale, scale);
    QGlyphRun one;
    one.setRawFont(key.font);
    one.setGlyphIndexes({key.glyph});
    one.setPositions({QPointF()});
    painter.drawGlyphRun(QPointF(), one);
    painter.end();
    // Drawn at the device's scale, it is copied pixel for pixel.
    picture->image.setDevicePixelRatio(scale);
    return picture;
}

bool GlyphPictures::draw(QPainter *painter, const QTextLayout &layout, const QPointF &position)
{
    const QTransform device = painter->deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() != device.m22() || device.m11() <= 0)
        return false;
    const QList<QGlyphRun> runs = layout.glyphRuns();
    for (const QGlyphRun &run : runs) {
        if (run.underline() || run.strikeOut() || run.overline())
            return false;
    }
    const qreal scale = device.m11();
    const QTransform back = device.inverted();
    Key key{{},
            0,
            painter->pen().color().rgba(),
            qRound(scale * 64),
            0,
            0,
            painter->testRenderHint(QPainter::TextAntialiasing)};
    for (const QGlyphRun &run : runs) {
        key.font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QPointF origin = device.map(position + positions.at(i));
            const auto [pixelX, quarterX] = pixelAndQuarter(origin.x());
            const auto [pixelY, quarterY] = pixelAndQuarter(origin.y());
            key.glyph = glyphs.at(i);
            key.quarterX = quarterX;
            key.quarterY = quarterY;
            std::unique_ptr<Picture> made;
            const Picture *picture = m_pictures.object(key);
            if (!picture) {
                made.reset(paint(key));
                picture = made.get();
            }
            const QPoint at(pixelX + picture->offset.x(), pixelY + picture->offset.y());
            painter->drawImage(back.map(QPointF(at)), picture->image);
            ++m_copied;
            // A glyph larger than all the room is drawn and not kept.
            if (made && made->image.sizeInBytes() <= m_pictures.maxCost()) {
                const qsizetype bytes = made->image.sizeInBytes();
                m_pictures.insert(key, made.release(), bytes);
            }
        }
    }
    return true;
}

bool LargeLineEdit::plain() const
{
    return !m_stockOnly && isEnabled() && !hasFocus() && !hasSelectedText() &&
           echoMode() == Normal && inputMask().isEmpty() && layoutDirection() == Qt::LeftToRight &&
           !text().isRightToLeft() && !isClearButtonEnabled() && actions().isEmpty() &&
           (!text().isEmpty() || placeholderText().isEmpty()) &&
           GlyphPictures::pays(font(), devicePixelRatioF());
}

void LargeLineEdit::keepScroll()
{
    m_keepQueued = false;
    if (!m_paintedHere)
        return;
    // The stock field works out its scroll, and where its text sits, as it
    // paints; painting one pixel away from the text is enough.
    m_stockOnly = true;
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    render(&pixel, QPoint(), QRegion(0, 0, 1, 1), {});
    m_stockOnly = false;
}

bool LargeLineEdit::event(QEvent *event)
{
    // The stock field turns a point into a place in the text through its
    // scroll: a click or a drop lands where the text is shown.
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (m_paintedHere)
            keepScroll();
        break;
    default:
        break;
    }
    return QLineEdit::event(event);
}

void LargeLineEdit::paintEvent(QPaintEvent *event)
{
    if (!plain()) {
        m_paintedHere = false;
        return QLineEdit::paintEvent(event);
    }

    QString shown = text();
    for (QChar &c : shown) {
        if ((c.unicode() < 0x20 && c.unicode() != 0x09) || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator || c == QChar::ObjectReplacementCharacter)
            c = QLatin1Char(' ');
    }
    if (shown != m_layout.text() || font() != m_layoutFont) {
        m_layout.clearLayout();
        m_layout.setText(shown);
        m_layout.setFont(font());
        m_layoutFont = font();
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        m_layout.setTextOption(option);
        m_layout.beginLayout();
        m_layout.createLine();
        m_layout.endLayout();
    }
    const QTextLine line = m_layout.lineAt(0);

    // Placed as the stock field places it: the same margins, and the same
    // horizontal scroll, which a text wider than the field takes from the
    // insertion point and from the scroll before. The stock field keeps that
    // scroll, and is given a new one to keep once the painting is done.
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents = style()
                               ->subElementRect(QStyle::SE_LineEditContents, &panel, this)
                               .marginsRemoved(textMargins());
    constexpr int Vertical = 1;
    constexpr int Horizontal = 2;
    const int lineWidth = contents.width() - 2 * Horizontal;
    const int cursorX = qRound(line.cursorToX(cursorPosition()));
    const int widthUsed = qRound(line.naturalTextWidth()) + 1;
    const Qt::Alignment aligned = QStyle::visualAlignment(layoutDirection(), alignment());
    // The stock field's insertion point sits five pixels left of its rect.
    const int kept = contents.x() + Horizontal + cursorX - 5 - cursorRect().x();
    int scroll = kept;
    if (widthUsed <= lineWidth) {
        if (aligned & Qt::AlignRight)
            scroll = widthUsed - lineWidth + 1;
        else if (aligned & Qt::AlignHCenter)
            scroll = (widthUsed - lineWidth) / 2;
        else
            scroll = 0;
    } else if (cursorX - scroll >= lineWidth) {
        scroll = cursorX - lineWidth + 1;
    } else if (cursorX - scroll < 0 && scroll < widthUsed) {
        scroll = cursorX;
    } else if (widthUsed - scroll < lineWidth) {
        scroll = widthUsed - lineWidth + 1;
    } else {
        scroll = std::max(0, scroll);
    }
    m_paintedHere = true;
    // The next painting starts from this scroll.
    if (scroll != kept && !m_keepQueued) {
        m_keepQueued = true;
        QMetaObject::invokeMethod(this, &LargeLineEdit::keepScroll, Qt::QueuedConnection);
    }

    const QFontMetrics metrics = fontMetrics();
    const int height = std::max(metrics.boundingRect(shown).height(), metrics.height());
    int top = contents.y() + (contents.height() - height + 1) / 2;
    if (aligned & Qt::AlignBottom)
        top = contents.y() + contents.height() - height - Vertical;
    else if (aligned & Qt::AlignTop)
        top = contents.y() + Vertical;
    const QPoint topLeft(contents.x() + Horizontal - scroll,
                         top - (qRound(line.ascent()) - metrics.ascent()));

    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setClipRect(contents);
    painter.setPen(palette().color(QPalette::Text));
    if (!GlyphPictures::shared().draw(&painter, m_layout, topLeft))
        m_layout.draw(&painter, topLeft);
}

} // namespace plat
