#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The few file operations that Qt does not offer in the form the journal and
// the import need: an exclusive, append-only, owner-only file flushed to the
// disk; folders whose new entries are flushed too; and a read that can tell a
// real file from a pipe or a device before it blocks on one. One file of this
// folder implements them for each operating system; `why` is always the
// system's reason, worded as Qt words it.
namespace plat::os {

class InputFile
{
public:
    enum class Kind { Regular, Directory, Other };

    InputFile() = default;
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;
    ~InputFile();

    // Never waits: a pipe without a writer opens at once (and is then
    // found not to be a file).
    bool open(const QString &path, QString &why);
    bool inspect(Kind &kind, qint64 &size, QString &why);
    // Bytes read, 0 at the end, -1 on a failure.
    qint64 read(char *buffer, qint64 max, QString &why);

private:
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

class AppendFile
{
public:
    AppendFile() = default;
    AppendFile(const AppendFile &) = delete;
    AppendFile &operator=(const AppendFile &) = delete;
    ~AppendFile() { close(); }

    // Creates `path`, which must not exist yet (`taken` says when it did),
    // readable by its owner alone.
    bool createNew(const QString &path, bool &taken, QString &why);
    bool isOpen() const;
    bool writeAll(QByteArrayView bytes, QString &why);
    // Returns once the written bytes are on the disk.
    bool syncData(QString &why);
    // Best effort: used only to take back a line cut off by a failure.
    void truncate(qint64 size);
    void close();

private:
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

// The reason for a C library error number, as Qt words it where it can.
QString errnoReason(int error);

// The characters a file name of this system cannot hold.
QString forbiddenInFileName();

// Creates one folder; true when it exists afterwards as a folder (a file of
// that name is a failure).
bool makeFolder(const QString &path, QString &why);
// Makes the entries created in `folder` survive a power cut, where the file
// system needs to be told.
void syncFolder(const QString &folder);
void removeFile(const QString &path);

// The character set that text files of this system are written in, by name
// (Linux: the locale's; Windows: the ANSI code page, as "CP936" and so on).
QByteArray nativeCharset();

} // namespace plat::os
