#include "platform/core/formats/textencoding.h"

#include "platform/os/charset.h"
#include "platform/os/largepages.h"
#include "platform/os/nativefile.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace plat {

namespace {

bool isUtf8Name(const QByteArray &charset)
{
    const QByteArray c = charset.toUpper();
    return c.isEmpty() || c == "UTF-8" || c == "UTF8" || c == "ANSI_X3.4-1968" || c == "ASCII"
           || c == "US-ASCII";
}

// Tells the caller how far a decoding is, never less than before, and lets
// the caller end it by throwing from its report.
class Progress
{
public:
    explicit Progress(const std::function<void(double)> &report) : m_report(report) {}

    void at(double fraction)
    {
        if (!m_report)
            return;
        m_done = std::max(m_done, fraction);
        m_report(m_done);
    }
    // A chance to end a decoding that cannot tell how far it is.
    void check() { at(m_done); }

private:
    const std::function<void(double)> &m_report;
    double m_done = 0;
};

// Where the piece of `bytes` that starts at `at` ends: after the first line
// break past `at + Piece`, or at the end. A piece decodes on its own, and
// the likelihood of a text is the sum of its pieces'.
qsizetype pieceEnd(QByteArrayView bytes, qsizetype at)
{
    constexpr qsizetype Piece = 1024 * 1024;
    qsizetype end = std::min(at + Piece, bytes.size());
    while (end < bytes.size() && bytes[end - 1] != '\n' && bytes[end - 1] != '\r')
        ++end;
    return end;
}

// The UTF-16 decoder lets unpaired surrogates through. Every other way in
// turns a broken character into U+FFFD, and the lists store their lines as
// UTF-8, which has no unpaired surrogates; so this one does too. `replaced`
// receives where.
QString withoutLoneSurrogates(QString text, QList<qsizetype> &replaced, Progress &progress)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i % (1 << 20) == 0)
            progress.check();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (text[i].isSurrogate()) {
            text[i] = QChar::ReplacementCharacter;
            replaced << i;
        }
    }
    return text;
}

bool isGb18030Family(const QByteArray &charset)
{
    const QByteArray c = charset.toUpper();
    return c == "GB18030" || c == "GBK" || c == "GB2312" || c == "CP936" || c == "EUC-CN";
}

// --- How likely a character is in a list of names --------------------------

// Each UTF-16 code unit's cost in a participant list, lower for likelier:
// a common Chinese character or a letter of a Latin or Cyrillic name costs
// one, an IPA symbol, a control or a replacement character many. The low
// six bits are the cost; the flags make it depend on the neighbours.
constexpr std::uint8_t CostBits = 0x3F;
// A Latin letter: as likely as a common Chinese character inside a word that
// also has ASCII letters ("José"), unlikely in a word of its own ("ÕÅÈý" is
// 张三 in code page 936 read as Latin-1).
constexpr std::uint8_t LatinLetter = 0x80;
// A Chinese character: unlikely right beside an ASCII letter, where Latin-1
// read as code page 936 puts them ("Fran鏾is" for "François"); as unlikely
// on both sides as a byte no encoding reads.
constexpr std::uint8_t Ideograph = 0x40;

constexpr std::uint8_t ReplacementCost = 10;

using CostTable = std::array<std::uint8_t, 0x10000>;

CostTable makeCostTable()
{
    CostTable t;
    const auto set = [&t](int from, int to, std::uint8_t cost) {
        for (int u = from; u <= to; ++u)
            t[u] = cost;
    };
    set(0, 0xFFFF, 6); // any other script or sign: possible, not likely
    set(0, 0x7F, 0);   // ASCII reads the same in every candidate
    set(0x80, 0x9F, 10); // C1 controls
    set(0xA0, 0xBF, 4);
    set(0xC0, 0xFF, LatinLetter | 1);
    t[0xD7] = t[0xF7] = 4; // × and ÷
    set(0x100, 0x17F, LatinLetter | 2);
    set(0x180, 0x24F, 7);  // Latin Extended-B: letters of few languages
    set(0x250, 0x36F, 8);  // IPA, modifier letters, combining marks
    set(0x391, 0x3C9, 2);  // Greek
    set(0x400, 0x45F, 2);  // Cyrillic
    set(0x410, 0x44F, 1);  // ... the Russian alphabet
    set(0x460, 0x4FF, 5);  // ... historic and other languages' letters
    set(0x2000, 0x206F, 3); // dashes, quotation marks, ellipsis
    set(0x3000, 0x303F, 2); // Chinese punctuation
    set(0xFF01, 0xFF5E, 2); // full-width forms
    set(0x3400, 0x4DBF, Ideograph | 6);
    set(0x4E00, 0x9FFF, Ideograph | 6);
    set(0xD800, 0xDBFF, 7); // a character beyond the BMP: emoji, rare ideographs
    set(0xDC00, 0xDFFF, 0); // ... counted once, by its first half
    set(0xE000, 0xF8FF, 9); // private use: where GB18030 puts user-defined codes
    t[0xFFFD] = ReplacementCost;

    // Chinese characters by how common they are: GB2312's first level (the
    // 3755 most used, rows B0-D7) and its second (rows D8-F7); other
    // ideographs keep the cost above. Its symbol rows (A1-A9) hold what
    // Chinese text uses beside the characters.
    const os::Charset gb18030("GB18030");
    if (!gb18030.isValid())
        return t;
    QByteArray pairs;
    for (int lead = 0xA1; lead <= 0xF7; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            pairs += char(lead);
            pairs += char(trail);
        }
    }
    const QString chars = gb18030.decode(pairs);
    if (chars.size() * 2 != pairs.size())
        return t;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const char16_t u = chars[i].unicode();
        const int lead = static_cast<uchar>(pairs[2 * i]);
        if (lead >= 0xB0 && lead <= 0xD7)
            t[u] = Ideograph | 1;
        else if (lead >= 0xD8)
            t[u] = Ideograph | 3;
        else if (lead <= 0xA9 && t[u] == 6)
            t[u] = 4;
    }
    return t;
}

const CostTable &costTable()
{
    static const CostTable table = makeCostTable();
    return table;
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode() | 0x20;
    return u >= u'a' && u <= u'z';
}

// How unlikely `text` is as a list of names: the sum of its characters'
// costs. Only the characters outside ASCII count, as ASCII bytes read the
// same in every candidate.
qint64 costOf(QStringView text)
{
    const CostTable &table = costTable();
    const auto wordLetter = [&table](QChar c) {
        return isAsciiLetter(c) || (c.unicode() >= 0x80 && (table[c.unicode()] & LatinLetter));
    };
    qint64 sum = 0;
    qsizetype wordEnd = -1;
    bool wordHasAscii = false;
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        // Runs of ASCII, most of a list of names with numbers, four at a time.
        while (size - i >= 4) {
            std::uint64_t four;
            std::memcpy(&four, units + i, sizeof four);
            if (four & 0xFF80FF80FF80FF80ull)
                break;
            i += 4;
        }
        if (i == size)
            break;
        const char16_t u = units[i];
        if (u < 0x80)
            continue;
        const std::uint8_t entry = table[u];
        int cost = entry & CostBits;
        if (entry & Ideograph) {
            if (i > 0 && isAsciiLetter(text[i - 1]))
                cost += 5;
            if (i + 1 < text.size() && isAsciiLetter(text[i + 1]))
                cost += 5;
        } else if (entry & LatinLetter) {
            if (i >= wordEnd) {
                qsizetype start = i;
                while (start > 0 && wordLetter(text[start - 1]))
                    --start;
                wordEnd = i + 1;
                while (wordEnd < text.size() && wordLetter(text[wordEnd]))
                    ++wordEnd;
                wordHasAscii = std::any_of(text.begin() + start, text.begin() + wordEnd, isAsciiLetter);
            }
            if (!wordHasAscii)
                cost += 3;
        }
        // Names are capitalised at the start, not inside: "лР" is 谢 and
        // another character of code page 936 read as UTF-8.
        if (u < 0x500 && i > 0 && text[i].isUpper() && text[i - 1].isLower())
            cost += 3;
        sum += cost;
    }
    return sum;
}

// --- Reading the bytes in one encoding ---------------------------------------

// The lines of `text`, decoded from `bytes`, that hold a U+FFFD the bytes do
// not: each line break is one byte that decodes to itself, so the two are
// walked line by line side by side. `replacement` is U+FFFD in the encoding,
// empty where it has none.
int unreadableLinesIn(QStringView text, QByteArrayView bytes, const QByteArray &replacement)
{
    const auto lineEnd = [](auto view, qsizetype from) {
        qsizetype i = from;
        while (i < view.size() && view[i] != u'\r' && view[i] != u'\n')
            ++i;
        return i;
    };
    int lines = 0;
    qsizetype t = 0;
    qsizetype b = 0;
    for (;;) {
        const qsizetype te = lineEnd(text, t);
        const qsizetype be = lineEnd(bytes, std::min(b, bytes.size()));
        const qsizetype shown = text.sliced(t, te - t).count(QChar::ReplacementCharacter);
        if (shown > 0) {
            const qsizetype written = replacement.isEmpty() || b >= bytes.size()
                                          ? 0
                                          : bytes.sliced(b, be - b).count(replacement);
            if (shown > written)
                ++lines;
        }
        if (te == text.size())
            return lines;
        t = te + 1;
        b = be + 1;
    }
}

// --- GB18030 read without the converter -------------------------------------

// The two-byte codes of GB18030 (lead 0x81-0xFE, trail 0x40-0xFE) as the
// system's converter reads each of them on its own: nearly every character of
// a Chinese list. Zero for a pair the converter does not read as one
// character. Read through this table, a million names take a fraction of the
// converter's time.
class Gb18030Pairs
{
public:
    static constexpr int Trails = 0xFE - 0x40 + 1;

    // Null when the converter cannot tell.
    static const Gb18030Pairs *get()
    {
        static const std::unique_ptr<const Gb18030Pairs> pairs = make();
        return pairs.get();
    }

    char16_t operator()(uchar lead, uchar trail) const
    {
        if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE)
            return 0;
        return m_units[(lead - 0x81) * Trails + (trail - 0x40)];
    }

private:
    static std::unique_ptr<const Gb18030Pairs> make()
    {
        const os::Charset converter("GB18030");
        if (!converter.isValid())
            return nullptr;
        // Each pair on a line of its own: no pair holds a line feed, and the
        // converter starts afresh after one, so a pair it cannot read
        // spoils only its own line.
        QByteArray lines;
        lines.reserve(3 * 126 * Trails);
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                lines += char(lead);
                lines += char(trail);
                lines += '\n';
            }
        }
        const QString text = converter.decode(lines);
        auto pairs = std::make_unique<Gb18030Pairs>();
        qsizetype at = 0;
        for (char16_t &unit : pairs->m_units) {
            const qsizetype end = text.indexOf(u'\n', at);
            if (end < 0)
                return nullptr;
            const QStringView one = QStringView(text).sliced(at, end - at);
            unit = one.size() == 1 && !one[0].isSurrogate() && one[0] != QChar::ReplacementCharacter
                       ? one[0].unicode()
                       : 0;
            at = end + 1;
        }
        return at == text.size() ? std::move(pairs) : nullptr;
    }

    std::array<char16_t, 126 * Trails> m_units{};
};

// Appends the GB18030 text of `bytes` to `out`, exactly as `converter`
// reads it: ASCII and two-byte codes through the table, and from anything
// else (a four-byte code, a byte no code has) to the end of its line through
// the converter, which starts each line afresh.
void decodeGb18030Append(const os::Charset &converter, const Gb18030Pairs &pairs,
                         QByteArrayView bytes, QString &out)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const auto *const end = p + bytes.size();
    qsizetype size = out.size();
    // Neither the table nor the converter makes more characters than bytes.
    out.resize(size + bytes.size());
    char16_t *o = reinterpret_cast<char16_t *>(out.data()) + size;
    QString slow;
    while (p < end) {
        // ASCII eight bytes at a time: the digits, spaces and breaks of a list.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull)
                break;
            for (int k = 0; k < 8; ++k)
                o[k] = p[k];
            p += 8;
            o += 8;
        }
        if (p == end)
            break;
        if (*p < 0x80) {
            *o++ = *p++;
            continue;
        }
        if (end - p >= 2) {
            if (const char16_t unit = pairs(p[0], p[1])) {
                *o++ = unit;
                p += 2;
                continue;
            }
        }
        const uchar *lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r')
            ++lineEnd;
        if (lineEnd < end)
            ++lineEnd;
        slow.clear();
        converter.decodeAppend(QByteArrayView(p, lineEnd - p), slow);
        if (slow.size() > lineEnd - p) { // more characters than bytes: made room for
            size = o - reinterpret_cast<char16_t *>(out.data());
            out.resize(out.size() + slow.size());
            o = reinterpret_cast<char16_t *>(out.data()) + size;
        }
        std::memcpy(o, slow.constData(), slow.size() * sizeof(char16_t));
        o += slow.size();
        p = lineEnd;
    }
    out.truncate(o - reinterpret_cast<const char16_t *>(out.constData()));
}

// One encoding's reading of a whole file.
struct Reading
{
    QByteArray encoding;
    int preference = 0; // lower wins a tie
    QString text; // when it was kept
    qint64 cost = 0;
    int unreadableLines = 0;
    bool complete = false;
    bool kept = false;
};

// Reads `bytes` as `encoding`, a megabyte or so at a time: each piece ends
// after a line break, so it decodes on its own and a character cut short at
// the end of the file counts as unreadable. The text is kept only when
// `keep`; a reading that cannot win, its cost past `limit`, stops there.
Reading readAs(const QByteArray &encoding, int preference, QByteArrayView bytes, bool keep,
               Progress &progress, qint64 limit = std::numeric_limits<qint64>::max())
{
    constexpr qsizetype Piece = 1024 * 1024;
    Reading r{encoding, preference, {}, 0, 0, false, keep};
    // A mark inside the text is a character of its own, not a mark.
    const os::Charset decoder(encoding);
    if (!decoder.isValid())
        return r;
    const QByteArray replacement = decoder.encode(QStringView(u"\uFFFD")).value_or(QByteArray());
    const Gb18030Pairs *pairs = encoding == "GB18030" ? Gb18030Pairs::get() : nullptr;

    QString scratch;
    QString &out = keep ? r.text : scratch;
    out.reserve((keep ? bytes.size() : 0) + std::min(Piece, bytes.size()) + 1);
    if (keep)
        os::preferLargePages(out.data(), out.capacity() * qint64(sizeof(QChar)));
    qsizetype at = 0;
    while (at < bytes.size()) {
        // A reading that may stop short cannot tell how far the decoding is.
        if (limit == std::numeric_limits<qint64>::max())
            progress.at(double(at) / double(bytes.size()));
        else
            progress.check();
        const qsizetype end = pieceEnd(bytes, at);
        QByteArrayView piece = bytes.sliced(at, end - at);
        // A character cut short at the very end vanishes without a trace in
        // some decoders (GB18030 among them); before a line break, every
        // decoder shows it as unreadable. The break is taken off again.
        QByteArray closed;
        if (end == bytes.size() && !piece.isEmpty() && piece.back() != '\n' && piece.back() != '\r') {
            closed = piece.toByteArray() + '\n';
            piece = closed;
        }
        const qsizetype from = keep ? out.size() : 0;
        out.truncate(from);
        if (pairs)
            decodeGb18030Append(decoder, *pairs, piece, out);
        else
            decoder.decodeAppend(piece, out);
        out.chop(closed.isNull() ? 0 : 1);
        const QStringView decoded = QStringView(out).sliced(from);
        r.cost += costOf(decoded);
        if (decoded.contains(QChar::ReplacementCharacter))
            r.unreadableLines += unreadableLinesIn(decoded, piece, replacement);
        at = end;
        if (r.cost > limit)
            return r;
    }
    r.complete = true;
    return r;
}

// The reading of the bytes as UTF-8, when they are valid UTF-8 throughout.
// Decoded a megabyte or so at a time, so that a file in another encoding,
// such as a list in code page 936, is given up at its first foreign
// character rather than after a whole pass over up to 64 MiB.
std::optional<Reading> asValidUtf8(const QByteArray &bytes, Progress &progress)
{
    Reading r{"UTF-8", 0, QString(bytes.size(), Qt::Uninitialized), 0, 0, true, true};
    // UTF-8 never takes fewer bytes than UTF-16 units.
    QChar *out = r.text.data();
    os::preferLargePages(out, r.text.size() * qint64(sizeof(QChar)));
    const QChar *const begin = out;
    qsizetype at = 0;
    while (at < bytes.size()) {
        progress.at(double(at) / double(bytes.size()));
        // Each piece ends after a line break, before a byte that starts a
        // character, so a character cut short at its end is a real error.
        const qsizetype end = pieceEnd(bytes, at);
        // A mark inside the text is a character of its own, not a mark.
        QStringDecoder piece(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                       QStringDecoder::Flag::ConvertInitialBom);
        QChar *const from = out;
        out = piece.appendToBuffer(out, QByteArrayView(bytes).sliced(at, end - at));
        if (piece.hasError())
            return std::nullopt;
        r.cost += costOf(QStringView(from, out));
        at = end;
    }
    r.text.truncate(out - begin);
    return r;
}

// The lines of `text` holding one of the characters at `replaced` (ascending).
int linesHolding(QStringView text, const QList<qsizetype> &replaced)
{
    int lines = 0;
    qsizetype lastLineStart = -1;
    qsizetype lineStart = 0;
    qsizetype i = 0;
    for (const qsizetype at : replaced) {
        for (; i < at; ++i) {
            if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n')))
                lineStart = i + 1;
        }
        if (lineStart != lastLineStart) {
            ++lines;
            lastLineStart = lineStart;
        }
    }
    return lines;
}


} // namespace

QByteArray systemCharset()
{
    const QByteArray name = os::nativeCharset();
    return isUtf8Name(name) ? QByteArray("UTF-8") : name;
}

DecodedText decodeParticipants(const QByteArray &bytes, const QByteArray &charset,
                               const std::function<void(double)> &report)
{
    Progress progress(report);
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        // Read as any UTF-8, so a second mark stays part of the first entry.
        Reading utf8 = readAs("UTF-8", 0, QByteArrayView(bytes).sliced(3), true, progress);
        return {std::move(utf8.text), "UTF-8", utf8.unreadableLines};
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // The mark decides and goes; a mark after it is a character. Each
        // piece is decoded on its own, and a pair of surrogates cut apart by
        // a piece's end is whole again in the text. An odd last byte shows
        // as a replacement character instead of vanishing.
        const bool little = bytes.startsWith("\xFF\xFE");
        const QByteArrayView units = QByteArrayView(bytes).sliced(2);
        const qsizetype even = units.size() & ~qsizetype(1);
        QString decoded(units.size() / 2 + 1, Qt::Uninitialized);
        os::preferLargePages(decoded.data(), decoded.size() * qint64(sizeof(QChar)));
        QChar *out = decoded.data();
        constexpr qsizetype Piece = 2 * 1024 * 1024;
        for (qsizetype at = 0; at < even; at += Piece) {
            progress.at(double(at) / double(units.size()));
            QStringDecoder piece(little ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                                 QStringDecoder::Flag::Stateless |
                                     QStringDecoder::Flag::ConvertInitialBom);
            out = piece.appendToBuffer(out, units.sliced(at, std::min(Piece, even - at)));
        }
        if (even < units.size())
            *out++ = QChar::ReplacementCharacter;
        decoded.truncate(out - decoded.constData());
        QList<qsizetype> replaced;
        QString text = withoutLoneSurrogates(std::move(decoded), replaced, progress);
        if (bytes.size() % 2 != 0)
            replaced << text.size() - 1;
        const int unreadable = linesHolding(text, replaced);
        return {std::move(text), little ? "UTF-16LE" : "UTF-16BE", unreadable};
    }

    std::optional<Reading> validUtf8 = asValidUtf8(bytes, progress);
    // ASCII alone: every candidate reads it alike.
    if (validUtf8 && validUtf8->text.size() == bytes.size())
        return {std::move(validUtf8->text), "UTF-8", 0};

    // The candidates, in the order they win a tie: UTF-8, which a list in
    // another encoding seldom is throughout; the system's own charset; GB18030.
    QList<QByteArray> candidates{"UTF-8"};
    if (!isUtf8Name(charset) && !isGb18030Family(charset) && os::Charset(charset).isValid())
        candidates << charset;
    if (os::Charset("GB18030").isValid())
        candidates << "GB18030";

    // The likeliest first, kept; each other one is read only as far as it
    // could still win.
    Reading best;
    if (validUtf8) {
        best = *std::move(validUtf8);
    } else {
        const int last = int(candidates.size()) - 1;
        best = readAs(candidates[last], last, bytes, true, progress);
    }
    for (int i = 0; i < candidates.size(); ++i) {
        if (candidates[i] == best.encoding)
            continue;
        Reading other = readAs(candidates[i], i, bytes, false, progress, best.cost);
        if (other.complete
            && (other.cost < best.cost || (other.cost == best.cost && other.preference < best.preference)))
            best = std::move(other);
    }
    if (!best.complete) // no decoder at all: replacement characters, never a crash
        return {QString::fromUtf8(bytes), "UTF-8", 0};
    if (!best.kept)
        best = readAs(best.encoding, best.preference, bytes, true, progress);
    progress.at(1);
    return {std::move(best.text), best.encoding, best.unreadableLines};
}

QString decodeText(const QByteArray &bytes, const QByteArray &charset, QByteArray *used)
{
    DecodedText decoded = decodeParticipants(bytes, charset);
    if (used)
        *used = decoded.encoding;
    return std::move(decoded.text);
}

QByteArray encodeText(const QString &text, const QByteArray &charset)
{
    if (!isUtf8Name(charset)) {
        // A results file must never lose a name to a "?": when the charset
        // lacks a character, the file is UTF-8, which the import takes back
        // whatever the system's charset.
        const os::Charset local(charset);
        if (local.isValid()) {
            if (std::optional<QByteArray> bytes = local.encode(text))
                return *std::move(bytes);
        }
    }
    return text.toUtf8();
}

} // namespace plat
