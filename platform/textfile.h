#pragma once

#include <QByteArray>
#include <QString>

namespace plat {

// The most a participant file may hold, in bytes: 64 MiB, room for three
// million names with mobile numbers in code page 936. Anything larger is
// refused before it is read ("Text exceeds memo capacity"), so no file can
// exhaust memory.
inline constexpr qint64 MemoCapacity = 64 * 1024 * 1024;

// The character set of the system's locale, as the C library names it
// ("UTF-8", "GB18030", "ISO-8859-1", ...). The C/POSIX locale counts as UTF-8.
QByteArray systemCharset();

// Decodes a participant file: a UTF-8 or UTF-16 byte-order mark decides
// (the mark is dropped); otherwise text that is valid UTF-8 throughout is
// UTF-8; otherwise the system charset when that is not UTF-8; otherwise
// GB18030, the superset of the Chinese Windows code page 936.
// `used`, when given, receives the name of the encoding the text was taken in.
QString decodeText(const QByteArray &bytes, const QByteArray &charset = systemCharset(),
                   QByteArray *used = nullptr);

// Encodes text for a results file in `charset`, without a byte-order mark;
// in UTF-8 when `charset` cannot hold every character of it.
QByteArray encodeText(const QString &text, const QByteArray &charset = systemCharset());

// Reads a whole regular file, never more than `capacity` bytes; pipes,
// sockets and devices are refused without waiting on them. Throws
// plat::Error with "Cannot open file "<path>". <reason>" or "Text exceeds
// memo capacity".
QByteArray readFileBytes(const QString &path, qint64 capacity = MemoCapacity);

// Replaces `path` with `bytes` through a temporary file beside it, so a
// failed write never destroys the file it would replace. Throws plat::Error
// "Cannot create file "<path>". <reason>".
void writeFileBytes(const QString &path, const QByteArray &bytes);

} // namespace plat
