#pragma once

#include "platform/core/lines/linestore.h"

#include <QList>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class QAbstractScrollArea;

namespace plat {

// What an input method is composing at the insertion point: shown there,
// not part of the text.
struct Composition
{
    QString text;
    int cursor = 0;                          // the input method's own insertion point in the text
    QList<QTextLayout::FormatRange> formats; // from the text's start
};

// The rows of a ListMemo: each line is laid out in pieces, each piece a
// QTextLayout wrapped at the box's width in the box's font, and every line of
// those layouts is a row on screen. Only what is asked for is laid out, so a
// million entries cost nothing until they come into view. The composition is
// laid out inside the piece that holds the insertion point.
class ListMemoLayout
{
public:
    // The longest piece of a line laid out in one go. A longer line is laid
    // out piece by piece, only the pieces in view, so even a file without a
    // single break shows at once.
    static constexpr int Segment = 4096;
    // A line of up to this many pieces is laid out whole when it comes into
    // view, so that its rows are counted exactly.
    static constexpr int MeasuredSegments = 16;
    static constexpr int Margin = 1;
    static constexpr int CaretWidth = 2;

    // One row on screen: a line of the layout of one piece of one block.
    struct Row
    {
        int block = 0;
        int segment = 0;
        int line = 0;
        friend auto operator<=>(const Row &, const Row &) = default;
    };

    // The rows of `store`'s lines in `box`'s viewport, with `composition`
    // shown at `caret`. All are the box's own and outlive this.
    ListMemoLayout(const QAbstractScrollArea &box, const LineStore &store, const TextPos &caret,
                   const Composition &composition);

    // Every layout and count made again: the width or the font changed.
    void clear();
    // The box shows another list now.
    void setStore(const LineStore &store)
    {
        m_store = &store;
        clear();
    }
    // The composition's layout made again: it changed, or the insertion
    // point moved.
    void compositionMoved();

    int segments(int block) const;
    int segmentOf(TextPos pos) const;
    QTextLayout *layoutOf(int block, int segment) const;
    int toLayout(int block, int segment, int local) const;
    bool nextRow(Row &row) const;
    bool prevRow(Row &row) const;
    Row rowOf(TextPos pos) const;
    qreal rowHeight(const Row &row) const;
    Row lastRow() const;
    Row maxTop() const;
    int visibleRows() const;
    TextPos posInRow(const Row &row, qreal x) const;
    qreal xOf(TextPos pos) const;

    // The scroll bar counts rows. Only the rows of blocks laid out so far are
    // known; any other block counts as one row until it comes into view.
    void measure(int block) const;
    int rowIndex(const Row &row) const;
    Row rowAtIndex(int index) const;

private:
    std::unique_ptr<QTextLayout> makeLayout(const QString &text, int preeditAt) const;
    int piecesRows(int block, int from, int to) const;
    int extraRowsBefore(int block) const;

    const QAbstractScrollArea &m_box;
    const LineStore *m_store;
    const TextPos &m_caret;
    const Composition &m_composition;

    mutable std::unordered_map<QString, std::unique_ptr<QTextLayout>> m_layouts;
    // Rows beyond one of the blocks measured so far, kept by chunk: an edit
    // makes new chunks where it touched, so what was measured elsewhere stays
    // good whatever the edit was, and a chunk that is gone is forgotten.
    struct ChunkRows
    {
        std::weak_ptr<const LineChunk> chunk;
        std::vector<std::pair<int, int>> extra; // block in the chunk, its rows less one
        int total = 0;
    };
    mutable std::unordered_map<const LineChunk *, ChunkRows> m_rows;
    const ChunkRows *knownRows(const LineChunk *chunk) const;
    mutable std::unique_ptr<QTextLayout> m_preeditLayout;
};

} // namespace plat
