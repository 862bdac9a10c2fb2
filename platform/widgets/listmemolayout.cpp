/*
 * Cuts each line into pieces of bounded length, wraps them with QTextLayout and converts between
 * text positions, rows and scroll bar indexes. Nearly everything goes through layoutOf(), which
 * makes a layout on first use and keeps it. Walking and hit testing use those layouts directly,
 * while the index functions rely on the row counts that measure() has stored for blocks seen so
 * far. clear() must follow a change of width or font, and compositionMoved() a change of the
 * composition or the insertion point, since neither is noticed here.
 */
#include "platform/widgets/listmemolayout.h"

#include <QAbstractScrollArea>

#include <algorithm>
#include <limits>

namespace plat {

ListMemoLayout::ListMemoLayout(const QAbstractScrollArea &box, const LineStore &store,
                               const TextPos &caret, const Composition &composition)
    : m_box(box), m_store(&store), m_caret(caret), m_composition(composition)
{
}

void ListMemoLayout::clear()
{
    m_layouts.clear();
    m_rows.clear();
    m_preeditLayout.reset();
}

void ListMemoLayout::compositionMoved()
{
    m_preeditLayout.reset();
}

int ListMemoLayout::segments(int block) const
{
    const auto length = m_store->block(block).size();
    // Rounds up, with at least one piece: lengths 0 and 4096 give 1, 4097 gives 2. An empty line
    // thus still has a piece, and so a row.
    return std::max<int>(1, static_cast<int>((length + Segment - 1) / Segment));
}

int ListMemoLayout::segmentOf(TextPos pos) const
{
    // The end of a line of exactly 4096 characters would fall into piece 1, which does not exist;
    // the limit keeps it in piece 0.
    return std::min(pos.column / Segment, segments(pos.block) - 1);
}

// Position `local` of a piece's text in its layout, which holds the text
// being composed by an input method too when the insertion point is there.
int ListMemoLayout::toLayout(int block, int segment, int local) const
{
    if (m_composition.text.isEmpty() || block != m_caret.block || segment != segmentOf(m_caret))
        return local;
    const int at = m_caret.column - segment * Segment;
    // With the insertion point at 5 and three characters being composed, 5 stays 5 and 6 becomes
    // 9. The insertion point itself maps to the start of the composition.
    return local > at ? local + static_cast<int>(m_composition.text.size()) : local;
}

std::unique_ptr<QTextLayout> ListMemoLayout::makeLayout(const QString &text, int preeditAt) const
{
    auto layout = std::make_unique<QTextLayout>(text, m_box.font());
    QTextOption option;
    // Breaking anywhere lays out in linear time and keeps long numbers whole
    // on screen as far as the width allows.
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    if (preeditAt >= 0) {
        layout->setPreeditArea(preeditAt, m_composition.text);
        // The input method's own look for what it composes: its underline,
        // its highlighted segment.
        QList<QTextLayout::FormatRange> formats = m_composition.formats;
        // The formats count from the start of the composed text, the layout from the start of the
        // piece.
        for (QTextLayout::FormatRange &f : formats)
            f.start += preeditAt;
        layout->setFormats(formats);
    }
    // The caret's width is left free so that it still fits after a full row. A very narrow
    // viewport gives a width of 1, not zero or less.
    const qreal width = std::max(1, m_box.viewport()->width() - 2 * Margin - CaretWidth);
    layout->beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    return layout;
}

QTextLayout *ListMemoLayout::layoutOf(int block, int segment) const
{
    const QStringView whole = m_store->block(block);
    const qsizetype start = std::min(qsizetype(segment) * Segment, whole.size());
    QString text =
        whole.sliced(start, std::min<qsizetype>(Segment, whole.size() - start)).toString();
    if (!m_composition.text.isEmpty() && block == m_caret.block && segment == segmentOf(m_caret)) {
        // Kept apart from the cache, because this layout depends on the composition as well as on
        // the piece's text. It is reused as it is until compositionMoved() or clear() drops it.
        if (!m_preeditLayout)
            m_preeditLayout = makeLayout(text, m_caret.column - segment * Segment);
        return m_preeditLayout.get();
    }
    // Layouts are found by their text, not by their place: an edit that
    // moves lines up or down leaves every layout in view good, and equal
    // entries share one. Only the rows in view are ever laid out, so a few
    // windows' worth is all the cache needs.
    const auto found = m_layouts.find(text);
    if (found != m_layouts.end())
        return found->second.get();
    // Emptying the cache destroys its layouts, so a pointer from layoutOf() must not be kept
    // across another call to it.
    if (m_layouts.size() > 2048)
        m_layouts.clear();
    auto layout = makeLayout(text, -1);
    return m_layouts.emplace(std::move(text), std::move(layout)).first->second.get();
}

bool ListMemoLayout::nextRow(Row &row) const
{
    // Goes to the next line of the piece, then to the next piece, then to the next block. At the
    // last row the argument is left unchanged and the result is false.
    if (row.line + 1 < layoutOf(row.block, row.segment)->lineCount()) {
        ++row.line;
        return true;
    }
    if (row.segment + 1 < segments(row.block)) {
        row = {row.block, row.segment + 1, 0};
        return true;
    }
    if (row.block + 1 < m_store->blockCount()) {
        row = {row.block + 1, 0, 0};
        return true;
    }
    return false;
}

bool ListMemoLayout::prevRow(Row &row) const
{
    if (row.line > 0) {
        --row.line;
        return true;
    }
    if (row.segment > 0) {
        --row.segment;
    } else if (row.block > 0) {
        --row.block;
        row.segment = segments(row.block) - 1;
    } else {
        return false;
    }
    // Going up enters a piece at its last line, which is known only once the piece is laid out.
    row.line = std::max(0, layoutOf(row.block, row.segment)->lineCount() - 1);
    return true;
}

ListMemoLayout::Row ListMemoLayout::rowOf(TextPos pos) const
{
    const int segment = segmentOf(pos);
    const QTextLayout *layout = layoutOf(pos.block, segment);
    int local = toLayout(pos.block, segment, pos.column - segment * Segment);
    // At the insertion point the row is the one with the input method's own cursor, which may have
    // wrapped below the start of the composition.
    if (!m_composition.text.isEmpty() && pos == m_caret)
        local += m_composition.cursor;
    const QTextLine line = layout->lineForTextPosition(local);
    return {pos.block, segment,
            line.isValid() ? line.lineNumber() : std::max(0, layout->lineCount() - 1)};
}

qreal ListMemoLayout::rowHeight(const Row &row) const
{
    const QTextLayout *layout = layoutOf(row.block, row.segment);
    // A row may name a line its layout doesn't have; it then counts as one line of the box's font.
    if (row.line < layout->lineCount())
        return layout->lineAt(row.line).height();
    return m_box.fontMetrics().height();
}

ListMemoLayout::Row ListMemoLayout::lastRow() const
{
    const int block = m_store->blockCount() - 1;
    const int segment = segments(block) - 1;
    return {block, segment, std::max(0, layoutOf(block, segment)->lineCount() - 1)};
}

// The top row that shows the last row at the bottom of the view.
ListMemoLayout::Row ListMemoLayout::maxTop() const
{
    Row row = lastRow();
    qreal used = rowHeight(row);
    Row prev = row;
    // In a viewport 50 high with rows of 16, three rows use 48 of the 49 available and a fourth
    // does not fit, so the third row from the end is the result. The last row counts even if it is
    // taller than the view, and a short list ends at its first row.
    while (prevRow(prev)) {
        const qreal h = rowHeight(prev);
        if (used + h > m_box.viewport()->height() - Margin)
            break;
        used += h;
        row = prev;
    }
    return row;
}

int ListMemoLayout::visibleRows() const
{
    return std::max(1, (m_box.viewport()->height() - Margin) /
                           std::max(1, m_box.fontMetrics().height()));
}

// Rows of the pieces [from, to) of `block`.
int ListMemoLayout::piecesRows(int block, int from, int to) const
{
    const int pieces = segments(block);
    to = std::min(to, pieces);
    if (from >= to)
        return 0;
    if (pieces <= MeasuredSegments) {
        int rows = 0;
        for (int s = from; s < to; ++s)
            rows += std::max(1, layoutOf(block, s)->lineCount());
        return rows;
    }
    // A line too long to lay out whole for a count: every piece counts as
    // many rows per character as the first. The view still lays out and
    // shows each piece as it is.
    const int perPiece = std::max(1, layoutOf(block, 0)->lineCount());
    // The last piece counts by its share, rounded up: at 40 rows per piece, 1024 remaining
    // characters give 10 rows.
    const qsizetype lastLength = m_store->block(block).size() - qsizetype(pieces - 1) * Segment;
    const int lastRows =
        std::max(1, static_cast<int>((perPiece * lastLength + Segment - 1) / Segment));
    return (std::min(to, pieces - 1) - from) * perPiece + (to == pieces ? lastRows : 0);
}

void ListMemoLayout::measure(int block) const
{
    const LineTable &table = *m_store->table();
    const int c = table.chunkOf(block);
    const std::shared_ptr<const LineChunk> &chunk = table.chunks()[c];
    // Entries of chunks that are gone are swept out only when they pile up, not on each call.
    if (m_rows.size() > table.chunks().size() + 256)
        std::erase_if(m_rows, [](const auto &entry) { return entry.second.chunk.expired(); });
    ChunkRows &known = m_rows[chunk.get()];
    // A new entry starts with an empty weak pointer, which also reads as expired, so this sets up
    // new entries as well as replacing stale ones.
    if (known.chunk.expired())
        known = {chunk, {}, 0};
    const int k = block - table.firstBlock(c);
    const int extra = piecesRows(block, 0, segments(block)) - 1;
    // The list stays sorted by block, as extraRowsBefore() and rowAtIndex() stop at the first
    // block past the one they want.
    auto at = std::lower_bound(known.extra.begin(), known.extra.end(), std::pair(k, 0),
                               [](const auto &a, const auto &b) { return a.first < b.first; });
    if (at != known.extra.end() && at->first == k) {
        // Only the difference goes into the total: a block going from 3 extra rows to 1 lowers it
        // by 2. Blocks of a single row are not stored.
        known.total += extra - at->second;
        if (extra > 0)
            at->second = extra;
        else
            known.extra.erase(at);
    } else if (extra > 0) {
        known.extra.insert(at, {k, extra});
        known.total += extra;
    }
}

const ListMemoLayout::ChunkRows *ListMemoLayout::knownRows(const LineChunk *chunk) const
{
    const auto found = m_rows.find(chunk);
    // The weak pointer, not the address used as key, tells whether the entry is still about a
    // living chunk.
    return found == m_rows.end() || found->second.chunk.expired() ? nullptr : &found->second;
}

int ListMemoLayout::extraRowsBefore(int block) const
{
    if (m_rows.empty())
        return 0;
    const LineTable &table = *m_store->table();
    const int c = table.chunkOf(block);
    int extra = 0;
    for (int i = 0; i <= c; ++i) {
        const ChunkRows *known = knownRows(table.chunks()[i].get());
        if (!known)
            continue;
        // Chunks above the block's own add their whole total; in its own chunk only the blocks
        // before it count.
        if (i < c) {
            extra += known->total;
            continue;
        }
        const int k = block - table.firstBlock(c);
        for (const auto &[b, e] : known->extra) {
            if (b >= k)
                break;
            extra += e;
        }
    }
    return extra;
}

int ListMemoLayout::rowIndex(const Row &row) const
{
    // In a very long line a piece can have more rows than the estimate gives it. The limit keeps
    // the index from running into the next piece's share.
    const int line = std::min(row.line, piecesRows(row.block, row.segment, row.segment + 1) - 1);
    return row.block + extraRowsBefore(row.block) + piecesRows(row.block, 0, row.segment) + line;
}

ListMemoLayout::Row ListMemoLayout::rowAtIndex(int index) const
{
    const LineTable &table = *m_store->table();
    const auto &chunks = table.chunks();
    const int chunkCount = static_cast<int>(chunks.size());
    int start = 0; // the index of the chunk's first row
    int block = 0;
    int offset = 0; // rows into the block
    for (int i = 0; i < chunkCount; ++i) {
        const ChunkRows *known = knownRows(chunks[i].get());
        const int blocks = chunks[i]->blocks();
        const int height = blocks + (known ? known->total : 0);
        // The last chunk takes any index past the end, which is then limited to the last row
        // further down.
        if (index >= start + height && i + 1 < chunkCount) {
            start += height;
            continue;
        }
        const int within = std::max(0, index - start);
        int extraAbove = 0;
        int k = -1;
        if (known) {
            for (const auto &[b, e] : known->extra) {
                // If block 2 of a chunk has 3 extra rows, rows 2 to 5 belong to it, and row 6 is
                // block 6 - 3 = 3.
                const int first = b + extraAbove;
                if (within < first)
                    break;
                if (within <= first + e) {
                    k = b;
                    offset = within - first;
                    break;
                }
                extraAbove += e;
            }
        }
        if (k < 0)
            k = within - extraAbove;
        if (k >= blocks) {
            k = blocks - 1;
            // Past the end of the list, the largest offset leads to the last piece and last line
            // of the last block.
            offset = std::numeric_limits<int>::max();
        }
        block = table.firstBlock(i) + k;
        break;
    }
    const int pieces = segments(block);
    int segment = 0;
    if (pieces > MeasuredSegments) {
        // Must use the same estimate as rowIndex(), or the scroll bar and the view would disagree.
        // It is at least 1, so the division holds.
        const int perPiece = piecesRows(block, 0, 1);
        segment = std::min(offset / perPiece, pieces - 1);
        offset -= segment * perPiece;
    } else {
        for (; segment + 1 < pieces; ++segment) {
            const int rows = piecesRows(block, segment, segment + 1);
            if (offset < rows)
                break;
            offset -= rows;
        }
    }
    const int lines = std::max(1, layoutOf(block, segment)->lineCount());
    // The estimated offset can exceed the lines the piece really has, so it ends at the last one.
    return {block, segment, std::min(offset, lines - 1)};
}

TextPos ListMemoLayout::posInRow(const Row &row, qreal x) const
{
    const QTextLayout *layout = layoutOf(row.block, row.segment);
    if (layout->lineCount() == 0)
        return {row.block, row.segment * Segment};
    const QTextLine line = layout->lineAt(row.line);
    int local = line.xToCursor(x - Margin);
    if (!m_composition.text.isEmpty() && row.block == m_caret.block &&
        row.segment == segmentOf(m_caret)) {
        const int at = m_caret.column - row.segment * Segment;
        if (local > at)
            local = std::max<int>(at, local - static_cast<int>(m_composition.text.size()));
    }
    return m_store->clamp({row.block, row.segment * Segment + local});
}

qreal ListMemoLayout::xOf(TextPos pos) const
{
    const Row row = rowOf(pos);
    const QTextLayout *layout = layoutOf(row.block, row.segment);
    if (layout->lineCount() == 0)
        return Margin;
    const int local = toLayout(row.block, row.segment, pos.column - row.segment * Segment);
    // The result includes the margin, which posInRow() takes off again, so an x from here can be
    // passed there.
    return Margin + layout->lineAt(row.line).cursorToX(local);
}

} // namespace plat
