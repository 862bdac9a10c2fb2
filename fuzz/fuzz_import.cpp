// The participant file's way in: bytes decoded as the import decodes them,
// then set as a box's text; and the bounded read of the file itself.

#include "compactlines.h"
#include "errors.h"
#include "fuzzcheck.h"
#include "textfile.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");

// UTF-8 as the standard has it: no overlong forms, no surrogates, nothing
// above U+10FFFF, no truncated sequence.
bool isValidUtf8(QByteArrayView bytes)
{
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        char32_t code = 0;
        char32_t least = 0;
        if ((b & 0xE0) == 0xC0) {
            more = 1;
            code = b & 0x1F;
            least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            more = 2;
            code = b & 0x0F;
            least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            more = 3;
            code = b & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        if (i + more >= bytes.size())
            return false;
        for (int k = 1; k <= more; ++k) {
            const auto c = static_cast<std::uint8_t>(bytes[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            code = code << 6 | (c & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

// Breaks of every kind counted as the box will count them.
qsizetype breakCount(QStringView text)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            ++n;
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (text[i] == u'\n') {
            ++n;
        }
    }
    return n;
}

QString withoutBreaks(QString text)
{
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

bool wellFormed(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return false;
    }
    return true;
}

// `bytes` as UTF-16 in the order the byte-order mark gave: an unpaired
// surrogate or an odd last byte is a broken character, U+FFFD.
QString fromUtf16(QByteArrayView bytes, bool bigEndian)
{
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<std::uint8_t>(bytes[i]);
        const auto second = static_cast<std::uint8_t>(bytes[i + 1]);
        text += QChar(bigEndian ? char16_t(first << 8 | second) : char16_t(second << 8 | first));
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    if (bytes.size() % 2 != 0)
        text += QChar::ReplacementCharacter;
    return text;
}

void checkImport(const QByteArray &bytes, const QByteArray &charset, const QString &decoded)
{
    const QString context = QStringLiteral("charset %1, decoded %2")
                                .arg(QString::fromLatin1(charset), fuzz::visible(decoded));

    // Whatever the bytes, the text is whole characters: a list stores its
    // lines as UTF-8 and must give them back unchanged.
    FUZZ_CHECK(wellFormed(decoded), context);

    // What the box makes of it: entries without breaks, CR LF between them.
    plat::CompactLines box;
    box.setText(decoded);
    const QString text = box.text();
    FUZZ_CHECK(fuzz::onlyCrLfBreaks(text), context);
    QString joined;
    for (int i = 0; i < box.count(); ++i) {
        const QString line = box.line(i);
        FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'), context);
        joined += (i > 0 ? QStringLiteral("\r\n") : QString()) + line;
    }
    if (box.count() > 0 && text.endsWith(QStringLiteral("\r\n")))
        joined += QStringLiteral("\r\n");
    FUZZ_CHECK(joined == text, context);
    // Only the breaks change, one for one, and a final break adds no entry.
    FUZZ_CHECK(withoutBreaks(text) == withoutBreaks(decoded), context);
    const qsizetype breaks = breakCount(decoded);
    FUZZ_CHECK(text.count(QStringLiteral("\r\n")) == breaks, context);
    if (!decoded.isEmpty()) {
        const bool finalBreak = decoded.endsWith(u'\r') || decoded.endsWith(u'\n');
        FUZZ_CHECK(box.count() == breaks + (finalBreak ? 0 : 1),
                   QStringLiteral("count %1, ").arg(box.count()) + context);
    }

    if (bytes.startsWith(Utf8Bom)) {
        // The mark is no part of the first entry; what follows it is taken
        // as it stands, even a second mark.
        const QByteArrayView rest = QByteArrayView(bytes).sliced(3);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        const QString expected = utf8.decode(rest);
        FUZZ_CHECK(decoded == expected,
                   context + QStringLiteral(", expected ") + fuzz::visible(expected));
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // UTF-16 by its mark, which goes.
        const QString expected =
            fromUtf16(QByteArrayView(bytes).sliced(2), bytes.startsWith("\xFE\xFF"));
        FUZZ_CHECK(decoded == expected,
                   context + QStringLiteral(", expected ") + fuzz::visible(expected));
    } else if (isValidUtf8(bytes)) {
        const QString expected = plat::normalizeBreaks(QString::fromUtf8(bytes));
        FUZZ_CHECK(text == expected,
                   context + QStringLiteral(", expected ") + fuzz::visible(expected));
    } else {
        // Not UTF-8: GB18030, whatever the system's charset says. Text that
        // is valid GB18030 is taken verbatim, so it encodes back to the file.
        QStringDecoder gb18030("GB18030");
        FUZZ_CHECK(gb18030.isValid());
        const QString expected = gb18030.decode(bytes);
        FUZZ_CHECK(decoded == expected,
                   context + QStringLiteral(", expected ") + fuzz::visible(expected));
        // Stateless, so a character cut off at the end counts as broken.
        QStringDecoder whole("GB18030", QStringDecoder::Flag::Stateless);
        const QString checked = whole.decode(bytes);
        if (!whole.hasError()) {
            QStringEncoder back("GB18030");
            FUZZ_CHECK(back.encode(decoded) == bytes, context);
        }
    }
}

// The bytes are written to a file for each input and read back through the
// file system, as an import reads them.
QString scratchFile()
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    return dir.filePath(QStringLiteral("participants.txt"));
}

void checkRead(const QByteArray &bytes)
{
    const QString path = scratchFile();
    // A new file each time: ext4 writes a file that was truncated and
    // rewritten out to disk when it is closed, which slows every run tenfold.
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();

    // A capacity drawn from the input, so sizes land below, at and above it.
    const qint64 capacity = bytes.isEmpty() ? 0 : static_cast<std::uint8_t>(bytes[0]);
    try {
        const QByteArray got = plat::readFileBytes(path, capacity);
        FUZZ_CHECK(bytes.size() <= capacity,
                   QStringLiteral("read %1 bytes past capacity %2").arg(got.size()).arg(capacity));
        FUZZ_CHECK(got == bytes,
                   QStringLiteral("read %1 of %2 bytes").arg(got.size()).arg(bytes.size()));
    } catch (const plat::Error &e) {
        FUZZ_CHECK(bytes.size() > capacity,
                   QStringLiteral("%1 bytes, capacity %2: ").arg(bytes.size()).arg(capacity) +
                       e.message());
        FUZZ_CHECK(e.message() == QStringLiteral("Text exceeds memo capacity"), e.message());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (const char *charset : {"UTF-8", "GB18030"})
        checkImport(bytes, charset, plat::decodeText(bytes, charset));
    checkRead(bytes);
    return 0;
}
