#pragma once

#include "platform/core/lines/linebox.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace plat {

// A place in a line list's text: a block (a piece between two breaks,
// counted from 0) and a column in it, in UTF-16 code units. A text that
// ends in a break has an empty last block after it, where an insertion
// point can stand but which is no line.
struct TextPos
{
    int block = 0;
    int column = 0;
    friend auto operator<=>(const TextPos &, const TextPos &) = default;
};

// Consecutive blocks of a line list. Never changed once made, so a chunk can
// be read from any thread and shared by any number of tables. Its blocks
// lie in `buffer` one after another, each followed by the break it had
// (CR, LF or CR LF): a whole imported file can serve as the buffer of all
// its chunks without being copied.
class LineChunk
{
public:
    LineChunk(QString buffer, std::uint32_t begin, std::vector<std::uint32_t> ends);

    int blocks() const { return static_cast<int>(m_ends.size()); }
    QStringView block(int k) const;
    // The first of blocks [from, limit) equal to `key`; `limit` if none.
    int find(QStringView key, int from, int limit) const;
    // The two bytes of `text` a chunk keeps for each block; find() takes
    // them for its key, so that a caller looking through many chunks makes
    // them once.
    static std::uint16_t print(QStringView text);
    int find(QStringView key, std::uint16_t keyPrint, int from, int limit) const;
    // Characters of its blocks as the list's text gives them, with a CR LF
    // after every block.
    qint64 weight() const { return m_weight; }

private:
    std::uint32_t beginOf(int k) const;

    // Owns the characters and is never read: a const QString over static
    // data reallocates itself when asked for utf16(), which would be a write
    // to a chunk other threads are reading. Every read goes through m_text.
    QString m_buffer;
    QStringView m_text;
    std::uint32_t m_begin;             // where block 0 starts in the buffer
    std::vector<std::uint32_t> m_ends; // where each block ends; its break starts there
    // Two bytes of each block's text, equal for equal blocks and seldom for
    // others: a search reads these, and the text only where they agree.
    std::vector<std::uint16_t> m_prints;
    qint64 m_weight = 0;
};

// One state of a line list, never changed once made: the list's blocks in
// chunks of at most a thousand or so, with the first block number and the
// text offset of each chunk, so any line is found by a binary search over
// the chunks. Tables made by edits share every chunk the edit left alone.
class LineTable
{
public:
    using Chunks = std::vector<std::shared_ptr<const LineChunk>>;

    // The table of `text`, split at every CR, LF and CR LF. The chunks share
    // the text's buffer rather than copy it. `progress`, when given, is told
    // now and then how far the split is (0 to 1); what it throws ends it.
    static std::shared_ptr<const LineTable> parse(const QString &text,
                                                  const std::function<void(double)> &progress = {});

    int blockCount() const { return m_first.back(); }
    // Lines: the blocks, less an empty last one.
    int count() const { return m_count; }
    QStringView block(int index) const;
    QString line(int index) const;
    // Length of the text with CR LF breaks.
    qint64 length() const { return m_offset.back() - 2; }

    const Chunks &chunks() const { return m_chunks; }
    // The chunk that holds `block`, and the number of its first block.
    int chunkOf(int block) const;
    int firstBlock(int chunk) const { return m_first[chunk]; }

private:
    friend class LineStore;
    explicit LineTable(Chunks chunks);

    Chunks m_chunks;
    std::vector<int> m_first;     // first block of each chunk; the last entry is the block count
    std::vector<qint64> m_offset; // text offset of each chunk; the last is the length plus 2
    int m_count = 0;
};

// The line list of an editable box: a LineTable that edits replace with a
// new one, so that a table handed to another thread stays as it was while
// the box goes on changing. An edit copies only the chunks it touches and
// the table's list of chunks, whatever the length of the list.
class LineStore final : public LineBox
{
public:
    LineStore();
    // A store that reads, and goes on from, a state another store had.
    explicit LineStore(std::shared_ptr<const LineTable> table) : m_table(std::move(table)) {}

    int count() const override { return m_table->count(); }
    QString line(int index) const override { return m_table->line(index); }
    void append(const QString &line) override;
    void deleteLine(int index) override;
    QString text() const override;
    void setText(const QString &text) override;
    // setText() of a list already split, as one read off the UI thread: the
    // store takes the table as it is, whatever its length.
    void setTable(std::shared_ptr<const LineTable> table);
    void removeEqual(const QString &line) override { removeEqualLines(line); }
    // removeEqual(), giving the numbers the removed blocks had, in order. A
    // last line without a break is emptied, not removed, and not listed.
    std::vector<int> removeEqualLines(const QString &line);

    int blockCount() const { return m_table->blockCount(); }
    QStringView block(int index) const { return m_table->block(index); }
    bool isEmpty() const { return blockCount() == 1 && block(0).isEmpty(); }
    // The text's length with CR LF breaks, and offsets in that text.
    qint64 length() const { return m_table->length(); }
    qint64 offsetOf(TextPos pos) const;
    TextPos posAt(qint64 offset) const;
    // A position moved into the text: a block that exists, a column within it.
    TextPos clamp(TextPos pos) const;

    // The text from `from` to `to` with CR LF breaks.
    QString textBetween(TextPos from, TextPos to) const;
    // The text from offset `from` to offset `to`, with CR LF breaks.
    QString textRange(qint64 from, qint64 to) const;

    // Puts `text` in place of what lies between `from` and `to`; every CR,
    // LF and CR LF in it becomes a break. Gives the position just after the
    // inserted text.
    TextPos replace(TextPos from, TextPos to, QStringView text);

    const std::shared_ptr<const LineTable> &table() const { return m_table; }

private:
    std::shared_ptr<const LineTable> m_table;
};

} // namespace plat
