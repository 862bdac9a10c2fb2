/*
 * Carries out the file operations directly on POSIX descriptors, with -1 standing for none open.
 * When a system call fails, its errno is worded or saved before another call can overwrite it. An
 * InputFile is opened, inspected, then read; an AppendFile is created, written, synced and closed.
 */
#include "platform/os/nativefile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat::os {

namespace {

QString lastReason()
{
    return qt_error_string(errno);
}

} // namespace

InputFile::~InputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool InputFile::open(const QString &path, QString &why)
{
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        why = lastReason();
    return m_fd >= 0;
}

bool InputFile::inspect(Kind &kind, qint64 &size, QString &why)
{
    // Asks the open descriptor, not the path, so the answer holds for the very file that read()
    // uses, even after a rename.
    struct stat info{};
    if (::fstat(m_fd, &info) != 0) {
        why = lastReason();
        return false;
    }
    kind = S_ISREG(info.st_mode) ? Kind::Regular : S_ISDIR(info.st_mode) ? Kind::Directory : Kind::Other;
    size = info.st_size;
    return true;
}

qint64 InputFile::read(char *buffer, qint64 max, QString &why)
{
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, static_cast<size_t>(max));
        if (got >= 0)
            return got;
        // A signal before any byte arrived is no failure; the read starts again.
        if (errno != EINTR) {
            why = lastReason();
            return -1;
        }
    }
}

bool AppendFile::createNew(const QString &path, bool &taken, QString &why)
{
    close();
    m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC,
                  0600);
    // errno still belongs to open() here; a taken name fills `why` as well.
    taken = m_fd < 0 && errno == EEXIST;
    if (m_fd < 0)
        why = lastReason();
    return m_fd >= 0;
}

bool AppendFile::isOpen() const
{
    return m_fd >= 0;
}

bool AppendFile::writeAll(QByteArrayView bytes, QString &why)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // One write may take only part: of 10 bytes with 4 taken, the next call starts at offset 4
        // for the other 6.
        const ssize_t n = ::write(m_fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of nothing sets no errno, so lastReason() would word a stale one.
        if (n == 0)
            errno = ENOSPC;
        if (n <= 0) {
            why = lastReason();
            return false;
        }
        done += n;
    }
    return true;
}

bool AppendFile::syncData(QString &why)
{
    if (::fdatasync(m_fd) == 0)
        return true;
    why = lastReason();
    return false;
}

void AppendFile::truncate(qint64 size)
{
    (void)::ftruncate(m_fd, size);
}

void AppendFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a second close(), such as the destructor's, do nothing.
    m_fd = -1;
}

QString errnoReason(int error)
{
    return qt_error_string(error);
}

QString forbiddenInFileName()
{
    return QStringLiteral("/\\");
}

bool makeFolder(const QString &path, QString &why)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0777) == 0)
        return true;
    // Saved because stat() may overwrite it.
    const int error = errno;
    // A file of that name is no folder to write in.
    struct stat info{};
    if (error == EEXIST && ::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return true;
    // EEXIST left here means no folder was found under that name, so the reason given is "not a
    // directory".
    why = errnoReason(error == EEXIST ? ENOTDIR : error);
    return false;
}

void syncFolder(const QString &folder)
{
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void removeFile(const QString &path)
{
    ::unlink(QFile::encodeName(path).constData());
}

QByteArray nativeCharset()
{
    const char *codeset = nl_langinfo(CODESET);
    return codeset ? QByteArray(codeset) : QByteArray();
}

} // namespace plat::os
