#pragma once

#include <QCache>
#include <QImage>
#include <QLineEdit>
#include <QRawFont>
#include <QTextLayout>

namespace plat {

// Draws text set in type larger than Qt keeps glyphs of. Past 64 device
// pixels Qt fills every character's outline anew each time it draws it; a
// name in the rolling field's 43 px type on a 4K screen at scale 2 is past
// that, and a hundred names a second cost the window's thread more than all
// else. Here each glyph is filled once, the same way, into a picture that is
// then only copied. A list's names share their characters, so the pictures
// serve every name, not only the ones seen before. Window thread only.
class GlyphPictures
{
public:
    static GlyphPictures &shared();

    // Whether `font` on a device of `scale` is past Qt's own glyph cache, so
    // that drawing through here pays.
    static bool pays(const QFont &font, qreal scale);

    // Draws the lines of the laid-out `layout` with their top left at
    // `position`, in the painter's pen colour, as QTextLayout::draw does with
    // no selections. Draws nothing and returns false when the painter turns,
    // shears or stretches unevenly, or the text is underlined or struck.
    bool draw(QPainter *painter, const QTextLayout &layout, const QPointF &position);

    // Pictures kept, and pictures copied onto a painter since the start.
    qsizetype kept() const { return m_pictures.size(); }
    qint64 copied() const { return m_copied; }

private:
    GlyphPictures();

    struct Key
    {
        QRawFont font;
        quint32 glyph;
        QRgb colour;
        int scale64;  // the device scale, in 64ths
        int quarterX; // where the origin falls inside its device pixel,
        int quarterY; // in quarters
        bool antialias;
        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.font, key.glyph, key.colour, key.scale64, key.quarterX,
                              key.quarterY, key.antialias);
        }
    };
    struct Picture
    {
        QImage image;  // the glyph, premultiplied, at device resolution
        QPoint offset; // its top left from the origin's device pixel
    };
    static Picture *paint(const Key &key);

    QCache<Key, Picture> m_pictures;
    qint64 m_copied = 0;
};

// A line edit that draws its text through GlyphPictures whenever it shows
// it plainly: not focused, nothing selected, typed normally. Otherwise, and
// whenever its type is small enough for Qt's own cache, it is a stock
// QLineEdit. The text lands where the stock field puts it, scrolled as far.
class LargeLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool plain() const;
    void keepScroll();

    // Painted here last: the stock field's own record of its scroll and of
    // where its text sits may be behind.
    bool m_paintedHere = false;
    bool m_keepQueued = false;
    bool m_stockOnly = false;

    // Laid out again only when the shown text or the font changes.
    QTextLayout m_layout;
    QFont m_layoutFont;
};

} // namespace plat
