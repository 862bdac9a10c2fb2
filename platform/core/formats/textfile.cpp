#include "platform/core/formats/textfile.h"

#include "platform/core/errors.h"
#include "platform/os/largepages.h"
#include "platform/os/nativefile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>

namespace plat {

namespace {

QString fullPath(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

Error openError(const QString &path, const QString &reason)
{
    return Error(QStringLiteral("Cannot open file \"%1\". %2").arg(fullPath(path), reason));
}
} // namespace

QByteArray readFileBytes(const QString &path, qint64 capacity,
                         const std::function<void(qint64, qint64)> &progress)
{
    // Opened without waiting, so a pipe without a writer returns at once
    // instead of freezing the window; it is refused just below.
    os::InputFile file;
    QString why;
    if (!file.open(path, why))
        throw openError(path, why);

    os::InputFile::Kind kind{};
    qint64 size = 0;
    if (!file.inspect(kind, size, why))
        throw openError(path, why);
    if (kind == os::InputFile::Kind::Directory)
        throw openError(path, os::errnoReason(EISDIR));
    // A pipe, socket or device has no size to check against and may give
    // anything from nothing to an endless stream: the list would be replaced
    // by whatever came before a pause. Only a file is a participant list.
    if (kind != os::InputFile::Kind::Regular)
        throw openError(path, QStringLiteral("Not a regular file"));
    if (size > capacity)
        throw Error(QStringLiteral("Text exceeds memo capacity"));

    // Read straight into the buffer that is returned, a piece at a time,
    // with room for a byte past the size: that is how a file that grew
    // while it was read shows.
    constexpr qint64 Piece = 1024 * 1024;
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(std::min(size + 1, capacity + 1)));
    os::preferLargePages(bytes.data(), bytes.size());
    qsizetype got = 0;
    for (;;) {
        if (got == bytes.size()) {
            // A file may grow while it is read; the capacity still holds.
            if (got > capacity)
                throw Error(QStringLiteral("Text exceeds memo capacity"));
            bytes.resize(std::min<qsizetype>(2 * got, capacity + 1));
        }
        const qint64 n =
            file.read(bytes.data() + got, std::min<qint64>(Piece, bytes.size() - got), why);
        if (n < 0)
            throw openError(path, why);
        if (n == 0)
            break;
        got += static_cast<qsizetype>(n);
        if (progress)
            progress(got, size);
    }
    bytes.truncate(got);
    // Cut short (truncated while read, or a file system that promises more
    // than it gives): a partial list would pass for the whole one.
    if (got < size)
        throw openError(
            path, QStringLiteral("The file ended after %1 of its %2 bytes").arg(got).arg(size));
    return bytes;
}

void writeFileBytes(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    const auto fail = [&] {
        return Error(QStringLiteral("Cannot create file \"%1\". %2").arg(fullPath(path), file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        throw fail();
    // Flushed here: QSaveFile::commit() overlooks an error that only shows
    // when its buffer is written out (a full disk) and would put the short
    // file in place of the old one, reporting success.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw fail();
    if (!file.commit())
        throw fail();
}

} // namespace plat
