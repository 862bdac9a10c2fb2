// The participant file's way in: bytes decoded as the import decodes them,
// then set as a box's text; the bounded read of the file itself; and the
// whole read below the window, which must give what its pieces give.

#include "fuzz/fuzzcheck.h"
#include "platform/core/errors.h"
#include "platform/core/formats/participantfile.h"
#include "platform/core/formats/textencoding.h"
#include "platform/core/formats/textfile.h"
#include "platform/core/formats/xlsx.h"
#include "platform/core/lines/compactlines.h"
#include "platform/core/lines/linestore.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

const QByteArray Utf8Bom("\xEF\xBB\xBF");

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

void checkImport(const QByteArray &bytes, const QByteArray &charset, const plat::DecodedText &decoded)
{
    const QString context = QStringLiteral("charset %1, decoded %2")
                                .arg(QString::fromLatin1(charset), fuzz::visible(decoded.text));

    // Whatever the bytes, the text is whole characters: a list stores its
    // lines as UTF-8 and must give them back unchanged.
    FUZZ_CHECK(fuzz::wellFormed(decoded.text), context);

    // What the box makes of it: entries without breaks, CR LF between them.
    plat::CompactLines box;
    box.setText(decoded.text);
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
    FUZZ_CHECK(withoutBreaks(text) == withoutBreaks(decoded.text), context);
    const qsizetype breaks = breakCount(decoded.text);
    FUZZ_CHECK(text.count(QStringLiteral("\r\n")) == breaks, context);
    if (!decoded.text.isEmpty()) {
        const bool finalBreak = decoded.text.endsWith(u'\r') || decoded.text.endsWith(u'\n');
        FUZZ_CHECK(box.count() == breaks + (finalBreak ? 0 : 1),
                   QStringLiteral("count %1, ").arg(box.count()) + context);
    }

    if (bytes.startsWith(Utf8Bom)) {
        // The mark is no part of the first entry; what follows it is taken
        // as it stands, even a second mark, and a character cut short at
        // the end is unreadable.
        const QByteArrayView rest = QByteArrayView(bytes).sliced(3);
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        const QString expected = utf8.decode(rest);
        FUZZ_CHECK(decoded.text == expected,
                   context + QStringLiteral(", expected ") + fuzz::visible(expected));
        FUZZ_CHECK(decoded.encoding == "UTF-8", context);
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // UTF-16 by its mark, which goes.
        const QString expected =
            fromUtf16(QByteArrayView(bytes).sliced(2), bytes.startsWith("\xFE\xFF"));
        FUZZ_CHECK(decoded.text == expected,
                   context + QStringLiteral(", expected ") + fuzz::visible(expected));
        if (decoded.unreadableLines > 0)
            FUZZ_CHECK(expected.contains(QChar::ReplacementCharacter), context);
        if (bytes.size() % 2 != 0)
            FUZZ_CHECK(decoded.unreadableLines > 0, context);
    } else {
        // One of the candidates, read whole: what is read a piece at a time
        // is what the whole file reads as.
        const QByteArray &used = decoded.encoding;
        FUZZ_CHECK(used == "UTF-8" || used == "GB18030" || used == charset,
                   context + QStringLiteral(", read as ") + QString::fromLatin1(used));
        QStringDecoder whole(used.constData(),
                             QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        FUZZ_CHECK(whole.isValid(), context);
        // A character cut short at the end is unreadable, as it would be
        // before a line break; some decoders drop it without a trace.
        const bool closed = !bytes.isEmpty() && !bytes.endsWith('\n') && !bytes.endsWith('\r');
        const QString expected = QString(whole.decode(closed ? bytes + '\n' : bytes)).chopped(closed ? 1 : 0);
        FUZZ_CHECK(decoded.text == expected,
                   context + QStringLiteral(", expected ") + fuzz::visible(expected));

        // ASCII reads alike in every candidate, and UTF-8 wins a tie.
        bool ascii = true;
        for (const char c : bytes)
            ascii = ascii && static_cast<std::uint8_t>(c) < 0x80;
        if (ascii)
            FUZZ_CHECK(used == "UTF-8", context);

        // Lines are reported only when something could not be read, and
        // always then unless the file writes U+FFFD itself somewhere.
        if (!whole.hasError())
            FUZZ_CHECK(decoded.unreadableLines == 0, context);
        QStringEncoder encoder(used.constData());
        const QByteArray written = encoder.encode(QStringView(u"\uFFFD"));
        if (whole.hasError() && (encoder.hasError() || !bytes.contains(written)))
            FUZZ_CHECK(decoded.unreadableLines > 0, context);

        // Text that is valid GB18030 is taken verbatim, so it encodes back
        // to the file.
        if (used == "GB18030" && !whole.hasError()) {
            QStringEncoder back("GB18030");
            FUZZ_CHECK(back.encode(decoded.text) == bytes, context);
        }
    }
    FUZZ_CHECK(decoded.unreadableLines <= std::max(box.count(), 1), context);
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

    // The whole read, followed as the window follows it. A workbook may be
    // refused; text never is, and reads as its decoding split into lines.
    plat::ReadControl control;
    if (plat::isWorkbook(path, bytes) || plat::isCompoundFile(bytes)) {
        try {
            const plat::ParticipantFile read = plat::readParticipantFile(path, &control);
            FUZZ_CHECK(read.encoding == "xlsx", QString::fromLatin1(read.encoding));
        } catch (const plat::Error &) {
        }
        return;
    }
    const plat::ParticipantFile read = plat::readParticipantFile(path, &control);
    const plat::DecodedText decoded = plat::decodeParticipants(bytes);
    const auto expected = plat::LineTable::parse(decoded.text);
    const QString context =
        QStringLiteral("read as %1, decoded %2")
            .arg(QString::fromLatin1(read.encoding), fuzz::visible(decoded.text));
    FUZZ_CHECK(read.encoding == decoded.encoding, context);
    FUZZ_CHECK(read.unreadableLines == decoded.unreadableLines, context);
    FUZZ_CHECK(read.sheetName.isEmpty(), context);
    FUZZ_CHECK(read.lines->blockCount() == expected->blockCount(), context);
    for (int i = 0; i < expected->blockCount(); ++i)
        FUZZ_CHECK(read.lines->block(i) == expected->block(i), context);
    FUZZ_CHECK(control.perMille() == 1000, QString::number(control.perMille()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    // A Latin-1 system adds its charset to the candidates.
    for (const char *charset : {"UTF-8", "GB18030", "ISO-8859-1"})
        checkImport(bytes, charset, plat::decodeParticipants(bytes, charset));
    checkRead(bytes);
    return 0;
}
