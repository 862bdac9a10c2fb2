#include "platform/core/lines/linestore.h"

#include "platform/os/largepages.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace plat {

namespace {

// A chunk is closed after this many blocks, or once it spans this many
// characters: an edit then copies a few tens of kilobytes at most, and a
// million lines make about a thousand chunks.
constexpr std::size_t MaxBlocks = 1024;
constexpr qsizetype MaxSpan = 32 * 1024;

bool isBreak(char16_t c)
{
    return c <= u'\r' && (c == u'\r' || c == u'\n');
}

// Length of the break that starts at `at` in `text`.
qsizetype breakLength(const char16_t *text, qsizetype size, qsizetype at)
{
    return text[at] == u'\r' && at + 1 < size && text[at + 1] == u'\n' ? 2 : 1;
}

// Where the text after the last break of `text` begins, and how many breaks
// it holds.
std::pair<qsizetype, int> lastPiece(QStringView text)
{
    const auto *p = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    qsizetype start = 0;
    int breaks = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (isBreak(p[i])) {
            i += breakLength(p, n, i) - 1;
            start = i + 1;
            ++breaks;
        }
    }
    return {start, breaks};
}

} // namespace

LineChunk::LineChunk(QString buffer, std::uint32_t begin, std::vector<std::uint32_t> ends)
    : m_buffer(std::move(buffer)), m_text(m_buffer), m_begin(begin), m_ends(std::move(ends))
{
    m_ends.shrink_to_fit();
    m_prints.resize(m_ends.size());
    for (int k = 0; k < blocks(); ++k) {
        const std::uint32_t from = beginOf(k);
        m_weight += m_ends[k] - from + 2;
        m_prints[k] = print(m_text.sliced(from, m_ends[k] - from));
    }
}

std::uint16_t LineChunk::print(QStringView text)
{
    // The length and up to four characters at each end, which tell apart
    // nearly all entries of real lists (names, numbers, both) for a few
    // instructions a block: making these must not slow an import down.
    // Entries that differ only in the middle share their bytes more often,
    // and cost a search a text comparison more, never a wrong answer.
    const auto n = static_cast<std::size_t>(text.size());
    const auto *p = text.utf16();
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    if (n > 0)
        std::memcpy(&head, p, std::min<std::size_t>(n, 4) * sizeof(char16_t));
    if (n > 4)
        std::memcpy(&tail, p + n - std::min<std::size_t>(n - 4, 4),
                    std::min<std::size_t>(n - 4, 4) * sizeof(char16_t));
    std::uint64_t h = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^
                      (std::uint64_t(n) * 0x165667B19E3779F9ull);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<std::uint16_t>(h >> 48);
}

std::uint32_t LineChunk::beginOf(int k) const
{
    if (k == 0)
        return m_begin;
    const std::uint32_t end = m_ends[k - 1];
    return end + static_cast<std::uint32_t>(breakLength(m_text.utf16(), m_text.size(), end));
}

QStringView LineChunk::block(int k) const
{
    const std::uint32_t begin = beginOf(k);
    return m_text.sliced(begin, m_ends[k] - begin);
}

int LineChunk::find(QStringView key, int from, int limit) const
{
    return find(key, print(key), from, limit);
}

int LineChunk::find(QStringView key, std::uint16_t keyPrint, int from, int limit) const
{
    // The winner is looked for in every block of the list: the blocks' bytes
    // are searched first, and a block's text is read only when both agree.
    // memchr looks for the first of the two bytes, as fast as the machine
    // can; a byte found at the other place of a pair is passed over.
    if (from >= limit)
        return limit;
    const char16_t *text = m_text.utf16();
    const auto length = static_cast<std::uint32_t>(key.size());
    const auto *wanted = reinterpret_cast<const char16_t *>(key.utf16());
    unsigned char firstByte = 0;
    std::memcpy(&firstByte, &keyPrint, 1);
    const auto *bytes = reinterpret_cast<const unsigned char *>(m_prints.data());
    const unsigned char *at = bytes + 2 * std::size_t(from);
    const unsigned char *end = bytes + 2 * std::size_t(limit);
    while ((at = static_cast<const unsigned char *>(std::memchr(at, firstByte, end - at)))) {
        const std::size_t offset = at - bytes;
        ++at;
        const auto k = static_cast<int>(offset / 2);
        if (offset % 2 != 0 || m_prints[k] != keyPrint)
            continue;
        const std::uint32_t begin = beginOf(k);
        if (m_ends[k] - begin == length &&
            std::char_traits<char16_t>::compare(text + begin, wanted, length) == 0)
            return k;
    }
    return limit;
}

LineTable::LineTable(Chunks chunks) : m_chunks(std::move(chunks))
{
    m_first.reserve(m_chunks.size() + 1);
    m_offset.reserve(m_chunks.size() + 1);
    int first = 0;
    qint64 offset = 0;
    for (const auto &chunk : m_chunks) {
        m_first.push_back(first);
        m_offset.push_back(offset);
        first += chunk->blocks();
        offset += chunk->weight();
    }
    m_first.push_back(first);
    m_offset.push_back(offset);
    const LineChunk &last = *m_chunks.back();
    m_count = last.block(last.blocks() - 1).isEmpty() ? first - 1 : first;
}

std::shared_ptr<const LineTable> LineTable::parse(const QString &text,
                                                  const std::function<void(double)> &progress)
{
    Q_ASSERT(text.size() < qsizetype(0xFFFFFFFF));
    const char16_t *p = QStringView(text).utf16();
    const qsizetype n = text.size();
    Chunks chunks;
    chunks.reserve(static_cast<std::size_t>(n / MaxSpan + n / (16 * MaxBlocks) + 1));
    std::vector<std::uint32_t> ends;
    ends.reserve(MaxBlocks);
    qsizetype chunkBegin = 0;
    qsizetype i = 0;
    for (;;) {
        qsizetype j = i;
        while (j < n && !isBreak(p[j]))
            ++j;
        ends.push_back(static_cast<std::uint32_t>(j));
        if (j >= n)
            break;
        const qsizetype next = j + breakLength(p, n, j);
        if (ends.size() >= MaxBlocks || next - chunkBegin >= MaxSpan) {
            chunks.push_back(std::make_shared<const LineChunk>(
                text, static_cast<std::uint32_t>(chunkBegin), std::move(ends)));
            if (progress && chunks.size() % 64 == 0)
                progress(double(next) / double(n));
            ends = {};
            ends.reserve(MaxBlocks);
            chunkBegin = next;
        }
        i = next;
    }
    chunks.push_back(std::make_shared<const LineChunk>(text, static_cast<std::uint32_t>(chunkBegin),
                                                       std::move(ends)));
    return std::shared_ptr<const LineTable>(new LineTable(std::move(chunks)));
}

int LineTable::chunkOf(int block) const
{
    const auto it = std::upper_bound(m_first.begin(), m_first.end() - 1, block);
    return static_cast<int>(it - m_first.begin()) - 1;
}

QStringView LineTable::block(int index) const
{
    if (index < 0 || index >= blockCount())
        return {};
    const int c = chunkOf(index);
    return m_chunks[c]->block(index - m_first[c]);
}

QString LineTable::line(int index) const
{
    if (index < 0 || index >= m_count)
        return {};
    return block(index).toString();
}

LineStore::LineStore() : m_table(LineTable::parse(QString())) {}

void LineStore::append(const QString &line)
{
    const int last = blockCount() - 1;
    const auto end = static_cast<int>(block(last).size());
    if (end == 0)
        replace({last, 0}, {last, 0}, QString(line + u'\n'));
    else
        replace({last, end}, {last, end}, QString(u'\n' + line + u'\n'));
}

void LineStore::deleteLine(int index)
{
    if (index < 0 || index >= count())
        return;
    // A last line without a break loses only its text: the break before it stays.
    if (index + 1 < blockCount())
        replace({index, 0}, {index + 1, 0}, {});
    else
        replace({index, 0}, {index, static_cast<int>(block(index).size())}, {});
}

QString LineStore::text() const
{
    // Written straight into its place: a million lines appended one by one
    // cost a fifth of a second.
    QString out(static_cast<qsizetype>(length()) + 2, Qt::Uninitialized);
    os::preferLargePages(out.data(), out.size() * qint64(sizeof(QChar)));
    char16_t *at = reinterpret_cast<char16_t *>(out.data());
    for (const auto &chunk : m_table->m_chunks) {
        for (int k = 0; k < chunk->blocks(); ++k) {
            const QStringView block = chunk->block(k);
            if (!block.isEmpty())
                std::memcpy(at, block.utf16(), block.size() * sizeof(char16_t));
            at += block.size();
            *at++ = u'\r';
            *at++ = u'\n';
        }
    }
    out.truncate(out.size() - 2);
    return out;
}

void LineStore::setText(const QString &text)
{
    m_table = LineTable::parse(text);
}

void LineStore::setTable(std::shared_ptr<const LineTable> table)
{
    m_table = table ? std::move(table) : LineTable::parse(QString());
}

std::vector<int> LineStore::removeEqualLines(const QString &line)
{
    std::vector<int> removed;
    const LineTable &t = *m_table;
    const int lines = t.count();
    const int lastBlock = t.blockCount() - 1;
    const std::uint16_t linePrint = LineChunk::print(line);
    LineTable::Chunks out;
    out.reserve(t.m_chunks.size());
    bool changed = false;
    for (std::size_t c = 0; c < t.m_chunks.size(); ++c) {
        const auto &chunk = t.m_chunks[c];
        const int first = t.m_first[c];
        const int limit = std::min(chunk->blocks(), lines - first);
        int k = limit > 0 ? chunk->find(line, linePrint, 0, limit) : limit;
        if (k >= limit) {
            out.push_back(chunk);
            continue;
        }
        changed = true;
        // Only the chunks that hold the line are made anew.
        QString buffer;
        buffer.reserve(static_cast<qsizetype>(chunk->weight()));
        std::vector<std::uint32_t> ends;
        ends.reserve(static_cast<std::size_t>(chunk->blocks()));
        for (k = 0; k < chunk->blocks(); ++k) {
            const QStringView b = chunk->block(k);
            if (k < limit && b == line) {
                // A last line without a break loses only its text.
                if (first + k == lastBlock) {
                    if (!ends.empty())
                        buffer += u'\n';
                    ends.push_back(static_cast<std::uint32_t>(buffer.size()));
                } else {
                    removed.push_back(first + k);
                }
                continue;
            }
            if (!ends.empty())
                buffer += u'\n';
            buffer += b;
            ends.push_back(static_cast<std::uint32_t>(buffer.size()));
        }
        if (!ends.empty())
            out.push_back(std::make_shared<const LineChunk>(std::move(buffer), 0, std::move(ends)));
    }
    if (!changed)
        return removed;
    if (out.empty())
        m_table = LineTable::parse(QString());
    else
        m_table = std::shared_ptr<const LineTable>(new LineTable(std::move(out)));
    return removed;
}

TextPos LineStore::clamp(TextPos pos) const
{
    pos.block = std::clamp(pos.block, 0, blockCount() - 1);
    pos.column = std::clamp(pos.column, 0, static_cast<int>(block(pos.block).size()));
    return pos;
}

qint64 LineStore::offsetOf(TextPos pos) const
{
    pos = clamp(pos);
    const LineTable &t = *m_table;
    const int c = t.chunkOf(pos.block);
    qint64 offset = t.m_offset[c];
    const LineChunk &chunk = *t.m_chunks[c];
    for (int k = 0; k < pos.block - t.m_first[c]; ++k)
        offset += chunk.block(k).size() + 2;
    return offset + pos.column;
}

TextPos LineStore::posAt(qint64 offset) const
{
    const LineTable &t = *m_table;
    offset = std::clamp<qint64>(offset, 0, length());
    const auto it = std::upper_bound(t.m_offset.begin(), t.m_offset.end() - 1, offset);
    const int c = static_cast<int>(it - t.m_offset.begin()) - 1;
    const LineChunk &chunk = *t.m_chunks[c];
    qint64 at = t.m_offset[c];
    for (int k = 0; k < chunk.blocks(); ++k) {
        const qsizetype len = chunk.block(k).size();
        // An offset between the CR and the LF of a break counts as the end
        // of the block before it.
        if (offset - at <= len + 1 || k + 1 == chunk.blocks())
            return {t.m_first[c] + k, static_cast<int>(std::min<qint64>(offset - at, len))};
        at += len + 2;
    }
    return {t.m_first[c], 0};
}

QString LineStore::textBetween(TextPos from, TextPos to) const
{
    from = clamp(from);
    to = clamp(to);
    if (to < from)
        std::swap(from, to);
    if (from.block == to.block)
        return block(from.block).sliced(from.column, to.column - from.column).toString();
    QString out = block(from.block).sliced(from.column).toString();
    for (int b = from.block + 1; b < to.block; ++b) {
        out += u"\r\n";
        out += block(b);
    }
    out += u"\r\n";
    out += block(to.block).first(to.column);
    return out;
}

QString LineStore::textRange(qint64 from, qint64 to) const
{
    from = std::clamp<qint64>(from, 0, length());
    to = std::clamp<qint64>(to, 0, length());
    if (to <= from)
        return {};
    const TextPos a = posAt(from);
    const TextPos b = posAt(to);
    const qint64 start = offsetOf({a.block, 0});
    QString whole = textBetween({a.block, 0}, {b.block, static_cast<int>(block(b.block).size())});
    if (b.block + 1 < blockCount())
        whole += u"\r\n"; // `to` may fall between its CR and LF
    return whole.sliced(static_cast<qsizetype>(from - start), static_cast<qsizetype>(to - from));
}

TextPos LineStore::replace(TextPos from, TextPos to, QStringView text)
{
    from = clamp(from);
    to = clamp(to);
    if (to < from)
        std::swap(from, to);
    const LineTable &t = *m_table;
    const int c0 = t.chunkOf(from.block);
    const int c1 = t.chunkOf(to.block);
    const LineChunk &first = *t.m_chunks[c0];
    const LineChunk &last = *t.m_chunks[c1];
    const int first0 = t.m_first[c0];
    const int first1 = t.m_first[c1];

    // The blocks of the touched chunks, the edit applied, as one text that
    // is then split into chunks again.
    QString joined;
    joined.reserve(static_cast<qsizetype>(first.weight() + (c1 != c0 ? last.weight() : 0)) +
                   text.size() + 2);
    // Blocks are joined with CR LF: a lone CR that ends the inserted text
    // must stay a break of its own, not pair with what follows it.
    for (int k = 0; k < from.block - first0; ++k) {
        joined += first.block(k);
        joined += u"\r\n";
    }
    joined += t.block(from.block).first(from.column);
    joined += text;
    const auto [pieceStart, breaks] = lastPiece(text);
    const TextPos after{from.block + breaks, static_cast<int>(text.size() - pieceStart) +
                                                 (breaks == 0 ? from.column : 0)};
    joined += t.block(to.block).sliced(to.column);
    for (int k = to.block - first1 + 1; k < last.blocks(); ++k) {
        joined += u"\r\n";
        joined += last.block(k);
    }

    const auto parsed = LineTable::parse(joined);
    LineTable::Chunks chunks;
    chunks.reserve(t.m_chunks.size() + parsed->m_chunks.size());
    chunks.insert(chunks.end(), t.m_chunks.begin(), t.m_chunks.begin() + c0);
    chunks.insert(chunks.end(), parsed->m_chunks.begin(), parsed->m_chunks.end());
    chunks.insert(chunks.end(), t.m_chunks.begin() + c1 + 1, t.m_chunks.end());
    m_table = std::shared_ptr<const LineTable>(new LineTable(std::move(chunks)));
    return after;
}

} // namespace plat
