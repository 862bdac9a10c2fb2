#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace plat {

// The most a participant file may hold, in bytes: 64 MiB, room for three
// million names with mobile numbers in code page 936. Anything larger is
// refused before it is read ("Text exceeds memo capacity"), so no file can
// exhaust memory.
inline constexpr qint64 MemoCapacity = 64 * 1024 * 1024;

// Reads a whole regular file, never more than `capacity` bytes; pipes,
// sockets and devices are refused without waiting on them. Throws
// plat::Error with "Cannot open file "<path>". <reason>" or "Text exceeds
// memo capacity". `progress`, when given, is called after each piece read
// with the bytes read so far and the file's size; what it throws ends the read.
QByteArray readFileBytes(const QString &path, qint64 capacity = MemoCapacity,
                         const std::function<void(qint64, qint64)> &progress = {});

// Replaces `path` with `bytes` through a temporary file beside it, so a
// failed write never destroys the file it would replace. Throws plat::Error
// "Cannot create file "<path>". <reason>".
void writeFileBytes(const QString &path, const QByteArray &bytes);

} // namespace plat
