#include "platform/os/nativefile.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <windows.h>

namespace plat::os {

namespace {

// A path as Windows' own calls take it. One of MAX_PATH or more (deep
// OneDrive and network folders reach it) only opens in the "\\?\" form,
// which Qt uses for its own files too; shorter paths keep the plain form, in
// which Windows still resolves device names and trailing dots as users know.
std::wstring native(const QString &path)
{
    // CreateDirectoryW stops 12 characters short of MAX_PATH, files at it.
    const QString plain = QDir::toNativeSeparators(path);
    const QString longPrefix = QStringLiteral("\\\\?\\");
    if (plain.size() < MAX_PATH - 12 || plain.startsWith(longPrefix))
        return plain.toStdWString();
    // The long form is taken literally: no relative parts, no "." or "..".
    const QString full = QDir::toNativeSeparators(QDir::cleanPath(QDir().absoluteFilePath(path)));
    if (full.startsWith(QStringLiteral("\\\\")))
        return (longPrefix + QStringLiteral("UNC\\") + full.mid(2)).toStdWString();
    return (longPrefix + full).toStdWString();
}

// Windows words the reason, in the language of the desktop, as Qt itself
// does on Windows.
QString reasonFor(DWORD error)
{
    return qt_error_string(int(error));
}

QString lastReason()
{
    return reasonFor(GetLastError());
}

HANDLE handleOf(void *h)
{
    return h ? static_cast<HANDLE>(h) : INVALID_HANDLE_VALUE;
}

} // namespace

InputFile::~InputFile()
{
    if (m_handle)
        CloseHandle(m_handle);
}

bool InputFile::open(const QString &path, QString &why)
{
    // Others may go on writing or renaming the list while it is read; the
    // size check below still holds the read to what was there.
    HANDLE h = CreateFileW(native(path).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = lastReason();
        return false;
    }
    m_handle = h;
    return true;
}

bool InputFile::inspect(Kind &kind, qint64 &size, QString &why)
{
    const HANDLE h = handleOf(m_handle);
    // A console, a serial port or a named pipe reads like a file but is not one.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        kind = Kind::Other;
        size = 0;
        return true;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) {
        why = lastReason();
        return false;
    }
    kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::Directory : Kind::Regular;
    size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return true;
}

qint64 InputFile::read(char *buffer, qint64 max, QString &why)
{
    DWORD got = 0;
    const DWORD want = DWORD(std::min<qint64>(max, 1 << 30));
    if (!ReadFile(handleOf(m_handle), buffer, want, &got, nullptr)) {
        why = lastReason();
        return -1;
    }
    return got;
}

bool AppendFile::createNew(const QString &path, bool &taken, QString &why)
{
    close();
    // CREATE_NEW never opens an existing file. A file in the user's own
    // profile (where the journal lives) is private to the user already. Not
    // opened for appending only: no other writer shares it, and a cut-off
    // line must be taken back with SetEndOfFile.
    HANDLE h = CreateFileW(native(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        why = reasonFor(error);
        return false;
    }
    taken = false;
    m_handle = h;
    return true;
}

bool AppendFile::isOpen() const
{
    return m_handle != nullptr;
}

bool AppendFile::writeAll(QByteArrayView bytes, QString &why)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        const DWORD want = DWORD(std::min<qsizetype>(bytes.size() - done, 1 << 30));
        if (!WriteFile(handleOf(m_handle), bytes.data() + done, want, &written, nullptr)) {
            why = lastReason();
            return false;
        }
        if (written == 0) {
            why = reasonFor(ERROR_DISK_FULL);
            return false;
        }
        done += written;
    }
    return true;
}

bool AppendFile::syncData(QString &why)
{
    if (FlushFileBuffers(handleOf(m_handle)))
        return true;
    why = lastReason();
    return false;
}

void AppendFile::truncate(qint64 size)
{
    LARGE_INTEGER at{};
    at.QuadPart = size;
    if (SetFilePointerEx(handleOf(m_handle), at, nullptr, FILE_BEGIN))
        (void)SetEndOfFile(handleOf(m_handle));
}

void AppendFile::close()
{
    if (m_handle)
        CloseHandle(m_handle);
    m_handle = nullptr;
}

QString errnoReason(int error)
{
    // Qt would take the number for a Windows error code.
    return QString::fromLocal8Bit(std::strerror(error));
}

QString forbiddenInFileName()
{
    return QStringLiteral("/\\<>:\"|?*");
}

bool makeFolder(const QString &path, QString &why)
{
    const std::wstring name = native(path);
    if (CreateDirectoryW(name.c_str(), nullptr))
        return true;
    const DWORD error = GetLastError();
    // A file of that name is no folder to write in.
    if (error == ERROR_ALREADY_EXISTS) {
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return true;
    }
    why = reasonFor(error);
    return false;
}

void syncFolder(const QString &)
{
    // NTFS logs a new folder entry in its own journal before it returns:
    // there is nothing to flush, and Windows offers no call for it.
}

void removeFile(const QString &path)
{
    DeleteFileW(native(path).c_str());
}

QByteArray nativeCharset()
{
    const UINT acp = GetACP();
    return acp == CP_UTF8 ? QByteArray("UTF-8") : "CP" + QByteArray::number(acp);
}

} // namespace plat::os
