#pragma once

// A workbook's zip archive, read from memory, part by part as each unpacks,
// and what the reading of a workbook keeps an account of: the bytes
// unpacked, what is held in memory, and whether the caller still wants the
// read. Private to the workbook reader (xlsx*.cpp).

#include <QByteArray>
#include <QString>

#include <unzip.h>

#include <functional>
#include <string>
#include <unordered_map>

namespace plat::xlsx {

// Why a workbook cannot be read; turned into the open error at the top,
// which adds the path.
struct Refusal
{
    QString cause;
};

[[noreturn]] void refuse(const QString &cause);
// "Text exceeds memo capacity", as the text import says it.
[[noreturn]] void tooLong();
QString damaged();

// The archive's bytes as minizip reads them.
struct MemoryStream
{
    const QByteArray *bytes;
    ZPOS64_T at = 0;
};

class Archive
{
public:
    // Reads the archive's directory, checking with `progress` now and then
    // whether the read is still wanted (plat::Cancelled once it is not).
    Archive(const QByteArray &bytes, qint64 capacity, qint64 limit,
            std::function<bool(double)> progress);
    ~Archive();
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    bool has(const QString &name) const;
    // The files in the archive. Each costs the archive well over 70 bytes
    // (its local header and its directory entry), so the count is bounded
    // by the file's size whatever the parts claim.
    qsizetype parts() const { return qsizetype(m_parts.size()); }

    // Throws plat::Cancelled once the caller has called the read off, and
    // tells the caller how far the read is.
    void check() const;

    // Counts `bytes` more as held in memory for the read, besides the
    // list's text and the shared strings' text: the archive's directory,
    // the sheets, relationships, styles and the shared strings' index.
    // Held to an eighth of the unpack limit (64 MiB), so that a small file
    // of millions of tiny elements cannot fill the memory. `part` names
    // what is being read, for the refusal.
    void hold(qint64 bytes, const QString &part);
    qint64 heldLimit() const { return limit / 8; }

    const qint64 capacity;
    const qint64 limit;
    // Everything unpacked so far, over all parts.
    qint64 unpacked = 0;

private:
    friend class Part;

    void readDirectory();

    MemoryStream m_memory;
    unzFile m_zip = nullptr;
    std::function<bool(double)> m_progress;
    // What all parts together declare they unpack to, for the progress.
    qint64 m_declared = 0;
    qint64 m_held = 0;
    // Where each part's directory entry is; a name given twice, its first.
    std::unordered_map<std::string, unz64_file_pos> m_parts;
};

// One part of the archive, unpacked as it is read.
class Part
{
public:
    // Refuses a part that is missing or encrypted.
    Part(Archive &archive, const QString &name);
    ~Part();
    Part(const Part &) = delete;
    Part &operator=(const Part &) = delete;

    // Unpacks up to `size` bytes into `buffer`; 0 at the part's end. Each
    // call checks for a cancel and for the unpack limit.
    int read(void *buffer, int size);
    // Ends the part, comparing its checksum: a part whose bytes were
    // damaged fails here.
    void close();

private:
    Archive &m_archive;
    bool m_open = false;
};

} // namespace plat::xlsx
