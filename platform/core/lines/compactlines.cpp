/*
 * Stores a list of lines as one run of UTF-8 bytes without their breaks, and writes the breaks
 * back when the whole text is asked for. The offsets start with 0 and end with the size of the
 * bytes, so neighbouring offsets bound a line and an empty list still has one offset. Each edit
 * must keep bytes, offsets and the flag for a final break in step.
 */
#include "platform/core/lines/compactlines.h"

#include <QStringDecoder>
#include <QStringView>

namespace plat {

QString CompactLines::line(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const auto begin = m_starts[index];
    const auto end = m_starts[index + 1];
    // Not QString::fromUtf8: it drops a byte-order mark that starts the
    // line, and lines must come back as they went in.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(QByteArrayView(m_bytes.data() + begin, static_cast<qsizetype>(end - begin)));
}

void CompactLines::appendRaw(QByteArrayView utf8)
{
    m_bytes.insert(m_bytes.end(), utf8.begin(), utf8.end());
    // The new end is also the start of whatever line comes next.
    m_starts.push_back(m_bytes.size());
}

void CompactLines::append(const QString &line)
{
    appendRaw(line.toUtf8());
    m_terminated = true;
}

void CompactLines::deleteLine(int index)
{
    const int n = count();
    if (index < 0 || index >= n)
        return;
    const auto begin = m_starts[index];
    const auto end = m_starts[index + 1];
    const auto length = end - begin;
    m_bytes.erase(m_bytes.begin() + static_cast<std::ptrdiff_t>(begin),
                  m_bytes.begin() + static_cast<std::ptrdiff_t>(end));
    m_starts.erase(m_starts.begin() + index + 1);
    for (auto it = m_starts.begin() + index + 1; it != m_starts.end(); ++it)
        *it -= length;
    // Deleting an unterminated last line leaves the break before it in place.
    if (count() == 0)
        m_terminated = false;
    else if (index == n - 1)
        m_terminated = true;
}

QString CompactLines::text() const
{
    QString out;
    const int n = count();
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            out += u"\r\n";
        out += line(i);
    }
    if (m_terminated)
        out += u"\r\n";
    return out;
}

void CompactLines::setText(const QString &text)
{
    m_bytes.clear();
    m_starts.assign(1, 0);
    const QString normal = normalizeBreaks(text);
    const QStringView all(normal);
    qsizetype pos = 0;
    while (pos < all.size()) {
        const qsizetype br = all.indexOf(u"\r\n", pos);
        // Text after the last break becomes an unterminated line. When the text ends in a break
        // the loop stops first, so "a\r\n" gives one line, not two.
        if (br < 0) {
            appendRaw(all.sliced(pos).toUtf8());
            break;
        }
        appendRaw(all.sliced(pos, br - pos).toUtf8());
        pos = br + 2;
    }
    m_terminated = count() > 0 && normal.endsWith(u"\r\n");
}

void CompactLines::removeEqual(const QString &line)
{
    // Compares encoded bytes, so no stored line is decoded. Survivors are copied into new buffers,
    // which costs one pass however many lines match.
    const QByteArray key = line.toUtf8();
    std::vector<char> bytes;
    bytes.reserve(m_bytes.size());
    std::vector<std::uint64_t> starts{0};
    starts.reserve(m_starts.size());
    const int n = count();
    bool removedLast = false;
    for (int i = 0; i < n; ++i) {
        const auto begin = m_starts[i];
        const QByteArrayView bytesOfLine(m_bytes.data() + begin,
                                         static_cast<qsizetype>(m_starts[i + 1] - begin));
        if (bytesOfLine == QByteArrayView(key)) {
            // Only a match on the final line leaves this true; then the break before it stays, as
            // in deleteLine(): "a\r\nb" without "b" is "a\r\n".
            removedLast = i == n - 1;
            continue;
        }
        bytes.insert(bytes.end(), bytesOfLine.begin(), bytesOfLine.end());
        starts.push_back(bytes.size());
    }
    m_bytes = std::move(bytes);
    m_starts = std::move(starts);
    if (count() == 0)
        m_terminated = false;
    else if (removedLast)
        m_terminated = true;
}

std::size_t CompactLines::memoryUsed() const
{
    return m_bytes.capacity() + m_starts.capacity() * sizeof(std::uint64_t);
}

} // namespace plat
