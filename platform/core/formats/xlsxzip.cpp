/*
 * Serves a zip archive to minizip out of a byte array in memory and unpacks its parts under
 * running limits. The Archive constructor hands minizip a table of callbacks over one shared
 * MemoryStream, then indexes the directory by name. A Part looks its name up in that index, opens
 * the entry and hands out its bytes piece by piece, adding to the archive's unpacked total. All
 * parts share one minizip handle, which has a single current entry, so one Part must be finished
 * before the next is opened.
 */
#include "platform/core/formats/xlsxzip.h"

#include "platform/core/errors.h"

#include <algorithm>
#include <cstring>

namespace plat::xlsx {

void refuse(const QString &cause)
{
    throw Refusal{cause};
}

// Throws Error, not Refusal, so a handler for Refusal alone does not catch it.
void tooLong()
{
    throw Error(QStringLiteral("Text exceeds memo capacity"));
}

QString damaged()
{
    return QStringLiteral("The workbook is damaged or cut short");
}

namespace {

// --- The zip archive, read from memory -------------------------------------

voidpf ZCALLBACK memOpen(voidpf opaque, const void *, int mode)
{
    // The bytes belong to the caller and are const, so a request to write is turned down.
    if (mode & ZLIB_FILEFUNC_MODE_WRITE)
        return nullptr;
    auto *memory = static_cast<MemoryStream *>(opaque);
    memory->at = 0;
    return memory;
}

uLong ZCALLBACK memRead(voidpf, voidpf stream, void *buf, uLong size)
{
    auto *memory = static_cast<MemoryStream *>(stream);
    const auto total = static_cast<ZPOS64_T>(memory->bytes->size());
    // A read near the end is cut short: with 1000 bytes and the position at 990, a request for 64
    // gives 10, and the next gives 0.
    const ZPOS64_T got = memory->at >= total ? 0 : std::min<ZPOS64_T>(size, total - memory->at);
    std::memcpy(buf, memory->bytes->constData() + memory->at, static_cast<size_t>(got));
    memory->at += got;
    return static_cast<uLong>(got);
}

uLong ZCALLBACK memWrite(voidpf, voidpf, const void *, uLong)
{
    return 0;
}

ZPOS64_T ZCALLBACK memTell(voidpf, voidpf stream)
{
    return static_cast<MemoryStream *>(stream)->at;
}

long ZCALLBACK memSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto *memory = static_cast<MemoryStream *>(stream);
    const auto total = static_cast<ZPOS64_T>(memory->bytes->size());
    ZPOS64_T base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = memory->at;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = total;
    // minizip seeks backwards from the end with a wrapped-around offset.
    const ZPOS64_T target = base + offset;
    // Unsigned arithmetic wraps, so in 1000 bytes an offset of -22 from the end lands on 978. A
    // target past the end fails and leaves the position alone, which keeps it within the bytes for
    // memRead.
    if (target > total)
        return -1;
    memory->at = target;
    return 0;
}

int ZCALLBACK memClose(voidpf, voidpf)
{
    // Nothing to free: the stream is a member of the Archive.
    return 0;
}

int ZCALLBACK memError(voidpf, voidpf)
{
    return 0;
}

// What a part's name costs to keep, beyond its characters.
constexpr qint64 PartEntryCost = 64;

} // namespace

Archive::Archive(const QByteArray &bytes, qint64 capacity, qint64 limit,
                 std::function<bool(double)> progress)
    : capacity(capacity), limit(limit), m_memory{&bytes}, m_progress(std::move(progress))
{
    zlib_filefunc64_def functions{};
    functions.zopen64_file = memOpen;
    functions.zread_file = memRead;
    functions.zwrite_file = memWrite;
    functions.ztell64_file = memTell;
    functions.zseek64_file = memSeek;
    functions.zclose_file = memClose;
    functions.zerror_file = memError;
    // Minizip keeps this pointer into the object, and m_memory points at the caller's array, so
    // that array must outlive the Archive.
    functions.opaque = &m_memory;
    m_zip = unzOpen2_64("workbook", &functions);
    if (!m_zip)
        refuse(bytes.startsWith("PK")
                   ? damaged()
                   : QStringLiteral("Not an Excel workbook: the file is no zip archive"));

    try {
        readDirectory();
    } catch (...) {
        // No destructor runs for an object whose constructor threw.
        unzClose(m_zip);
        throw;
    }
}

void Archive::readDirectory()
{
    // The directory is read once: a part is then found at once by its
    // name, where minizip would walk the whole directory each time.
    std::string name;
    int count = 0;
    for (int at = unzGoToFirstFile(m_zip); at == UNZ_OK; at = unzGoToNextFile(m_zip)) {
        // Entries can be many, so a cancel is looked for at every 4096th; nothing is unpacked yet,
        // and the progress told is 0.
        if (++count % 4096 == 0)
            check();
        unz_file_info64 info{};
        // Asked twice: first for the length of the name alone, then, with the string sized to fit,
        // for its characters.
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            refuse(damaged());
        name.resize(info.size_filename);
        if (unzGetCurrentFileInfo64(m_zip, &info, name.data(), uLong(name.size()), nullptr, 0,
                                    nullptr, 0) != UNZ_OK)
            refuse(damaged());
        unz64_file_pos position{};
        if (unzGetFilePos64(m_zip, &position) != UNZ_OK)
            refuse(damaged());
        // Charged before the entry is stored, so a huge directory is refused while it grows. A
        // 20-character name counts 84 bytes.
        hold(qint64(name.size()) + PartEntryCost, QStringLiteral("the archive's directory"));
        m_parts.emplace(name, position);
        // The declared size is only the archive's claim: capping each at the limit keeps one
        // absurd value from swamping the sum.
        m_declared += qint64(std::min<ZPOS64_T>(info.uncompressed_size, ZPOS64_T(limit)));
    }
}

Archive::~Archive()
{
    unzClose(m_zip);
}

bool Archive::has(const QString &name) const
{
    return m_parts.count(name.toStdString()) > 0;
}

void Archive::check() const
{
    // The floor of 1 avoids dividing by zero when nothing is declared, and the cap holds the
    // fraction at 1.0 when more unpacks than was declared.
    if (m_progress &&
        !m_progress(std::min(1.0, double(unpacked) / double(std::max<qint64>(1, m_declared)))))
        throw Cancelled();
}

void Archive::hold(qint64 bytes, const QString &part)
{
    m_held += bytes;
    if (m_held > heldLimit())
        refuse(QStringLiteral("The workbook is too large: %1 would take more than %2 MiB to hold")
                   .arg(part)
                   .arg(heldLimit() / (1024 * 1024)));
}

Part::Part(Archive &archive, const QString &name) : m_archive(archive)
{
    unzFile zip = archive.m_zip;
    const auto found = archive.m_parts.find(name.toStdString());
    if (found == archive.m_parts.end())
        refuse(QStringLiteral("Not an Excel workbook: it has no part %1").arg(name));
    unz64_file_pos position = found->second;
    if (unzGoToFilePos64(zip, &position) != UNZ_OK)
        refuse(damaged());
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        refuse(damaged());
    // Bit 0 of a zip entry's flags marks it as encrypted.
    if (info.flag & 1)
        refuse(QStringLiteral("The workbook is encrypted"));
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        refuse(damaged());
    // Set last: the destructor closes only an entry that was really opened.
    m_open = true;
}

Part::~Part()
{
    if (m_open)
        unzCloseCurrentFile(m_archive.m_zip);
}

int Part::read(void *buffer, int size)
{
    const int got = unzReadCurrentFile(m_archive.m_zip, buffer, unsigned(size));
    if (got < 0)
        refuse(damaged());
    m_archive.unpacked += got;
    // Checked as each piece unpacks, the shared strings' too, which are
    // read before the sheet and take their share of the time.
    m_archive.check();
    // Tested after the piece is counted, so the total passes the limit by at most one piece, which
    // the caller never gets.
    if (m_archive.unpacked > m_archive.limit)
        refuse(QStringLiteral("The workbook unpacks to more than %1 MiB, as a zip bomb does")
                   .arg(m_archive.limit / (1024 * 1024)));
    return got;
}

void Part::close()
{
    // Cleared first, so that the destructor does not close the entry again when the refusal below
    // throws. Minizip compares the checksum only if the part was read to its end.
    m_open = false;
    if (unzCloseCurrentFile(m_archive.m_zip) != UNZ_OK)
        refuse(damaged());
}

} // namespace plat::xlsx
