#pragma once

#include "platform/core/lines/compactlines.h"
#include "platform/core/lines/linebox.h"

#include <QAbstractScrollArea>
#include <QCache>
#include <QImage>

#include <optional>

namespace plat {

// A read-only multi-line box for a list that only grows, such as the rolling
// list that gains a hundred lines a second for a whole event. Lines live in
// CompactLines (about 8 bytes each beyond their text) and only the visible
// ones are laid out and painted, so millions of lines stay cheap. Appending
// scrolls the newest line into view.
class LogMemo : public QAbstractScrollArea, public LineBox
{
    Q_OBJECT

public:
    explicit LogMemo(QWidget *parent = nullptr);

    int count() const override { return m_lines.count(); }
    QString line(int index) const override { return m_lines.line(index); }
    void append(const QString &line) override;
    void deleteLine(int index) override;
    QString text() const override { return m_lines.text(); }
    void setText(const QString &text) override;
    void removeEqual(const QString &line) override;

    const CompactLines &storage() const { return m_lines; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateScrollRange();
    int lineHeight() const;
    int visibleLines() const;

    CompactLines m_lines;
    // The pictures of the lines lately painted, the least recently used
    // dropped first. A draw shows the same few entries over and over, each
    // in every frame while it scrolls through the box; drawn once, they are
    // only copied. Large type is costly to draw: past a size Qt no longer
    // keeps its glyphs and fills every character's outline anew.
    mutable QCache<QString, QImage> m_pictures;
    const QImage &pictureOf(const QString &line, int height) const;

    // The box's background where it is one colour throughout, as it is
    // painted beneath the lines.
    std::optional<QRgb> paper() const;
    void drawBackground(QPainter *painter) const;
    mutable std::optional<QRgb> m_paper;
    mutable bool m_paperChecked = false;
};

} // namespace plat
