#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace plat {

// The character set of the system's locale, as the C library names it
// ("UTF-8", "GB18030", "ISO-8859-1", ...). The C/POSIX locale counts as UTF-8.
QByteArray systemCharset();

// A participant file as text, and what it took to get there.
struct DecodedText
{
    QString text;
    // The encoding the text was taken in ("UTF-8", "GB18030", "UTF-16LE", ...).
    QByteArray encoding;
    // Lines holding bytes that no encoding could read, shown as U+FFFD.
    int unreadableLines = 0;
};

// Decodes a participant file. A UTF-8 or UTF-16 byte-order mark decides
// (the mark is dropped). Otherwise UTF-8, the system charset (when that is
// not UTF-8) and GB18030, the superset of the Chinese Windows code page 936,
// are each tried, and the one whose characters make the likelier list of
// names wins, UTF-8 first on a tie. Decoding without error is no proof: the
// code page 936 bytes of a few common names are valid UTF-8, and a UTF-8
// list with one stray Latin-1 byte may be valid GB18030. When none reads
// every byte, the likeliest is taken anyway, with U+FFFD for what it could
// not read. `progress`, when given, is told as the decoding goes how far it
// is (0 to 1); what it throws ends the decoding.
DecodedText decodeParticipants(const QByteArray &bytes, const QByteArray &charset = systemCharset(),
                               const std::function<void(double)> &progress = {});

// decodeParticipants(), its text alone; `used`, when given, receives the
// name of the encoding the text was taken in.
QString decodeText(const QByteArray &bytes, const QByteArray &charset = systemCharset(),
                   QByteArray *used = nullptr);

// Encodes text for a results file in `charset`, without a byte-order mark;
// in UTF-8 when `charset` cannot hold every character of it.
QByteArray encodeText(const QString &text, const QByteArray &charset = systemCharset());

} // namespace plat
