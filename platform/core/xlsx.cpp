/*
 * Turns the first worksheet of a zipped workbook held in memory into plain text: one line per row
 * that shows something, with its cells joined by single spaces. readWorkbookText adds the path to
 * failures, and readWorkbook opens the archive, finds the parts through their relationships, and
 * loads shared strings and styles before the sheet, because cells refer to both by index. Each
 * part is unpacked as a stream that enforces the size limit, the capacity and cancelling. Shared
 * strings and sheets go first through a strict hand-written scanner. Whenever that throws Unusual,
 * the same part is read again with QXmlStreamReader, so the two routes must give the same text.
 */
#include "xlsx.h"

#include "errors.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QXmlStreamReader>

#include <unzip.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

namespace {

// Why a workbook cannot be read; turned into the open error at the top.
struct Refusal
{
    // Holds no path, because the code that throws it does not know one; readWorkbookText puts the
    // path in front.
    QString cause;
};

// A workbook has no text beyond what its sheet shows; an error thrown inside
// the reading carries only the cause and gets the path at the top.
[[noreturn]] void refuse(const QString &cause)
{
    // Caught only in readWorkbookText. Error and Cancelled are separate types that pass through
    // that handler untouched, so use this just for causes that should read as "Cannot open file".
    throw Refusal{cause};
}

// Shared by the failures where minizip gives nothing more precise to tell the user.
const QString Damaged = QStringLiteral("The workbook is damaged or cut short");

// --- The zip archive, read from memory -------------------------------------

struct Memory
{
    // Borrowed from the caller, so the byte array must outlive the Archive that reads through it.
    const QByteArray *bytes;
    // Read position, kept between 0 and the array's size: memSeek turns down targets past the end
    // and memRead advances by no more than what is left.
    ZPOS64_T at = 0;
};

// The opaque pointer doubles as the stream handle, so nothing is allocated here and memClose has
// nothing to free. Every open starts again at the first byte.
voidpf ZCALLBACK memOpen(voidpf opaque, const void *, int mode)
{
    if (mode & ZLIB_FILEFUNC_MODE_WRITE)
        return nullptr;
    auto *memory = static_cast<Memory *>(opaque);
    memory->at = 0;
    return memory;
}

uLong ZCALLBACK memRead(voidpf, voidpf stream, void *buf, uLong size)
{
    auto *memory = static_cast<Memory *>(stream);
    const auto total = static_cast<ZPOS64_T>(memory->bytes->size());
    // A read that crosses the end is cut short instead of failing: with 10 bytes left and 64 asked
    // for, it copies 10 and returns 10. At the end it returns 0.
    const ZPOS64_T got = memory->at >= total ? 0 : std::min<ZPOS64_T>(size, total - memory->at);
    std::memcpy(buf, memory->bytes->constData() + memory->at, static_cast<size_t>(got));
    memory->at += got;
    return static_cast<uLong>(got);
}

uLong ZCALLBACK memWrite(voidpf, voidpf, const void *, uLong)
{
    // Zero bytes written is how a write failure is reported; the archive is only ever read.
    return 0;
}

ZPOS64_T ZCALLBACK memTell(voidpf, voidpf stream)
{
    return static_cast<Memory *>(stream)->at;
}

long ZCALLBACK memSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto *memory = static_cast<Memory *>(stream);
    const auto total = static_cast<ZPOS64_T>(memory->bytes->size());
    // Stays 0 for a seek from the start, the one origin the branches below do not name.
    ZPOS64_T base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = memory->at;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = total;
    // minizip seeks backwards from the end with a wrapped-around offset.
    const ZPOS64_T target = base + offset;
    // The sum is unsigned and wraps, so one comparison covers both directions. With 1000 bytes, an
    // offset of 2^64 - 22 from the end wraps to 978 and is accepted, while a step to before the
    // first byte wraps to a huge number and is refused.
    if (target > total)
        return -1;
    memory->at = target;
    return 0;
}

int ZCALLBACK memClose(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK memError(voidpf, voidpf)
{
    return 0;
}

// Owns the minizip handle and the totals that hold for the whole read. minizip has one current
// entry per handle, so parts must be read one after the other, and looking up a name or listing
// entries must not happen while a part is being read.
class Archive
{
public:
    Archive(const QByteArray &bytes, qint64 capacity, qint64 limit)
        : capacity(capacity), limit(limit), m_memory{&bytes}
    {
        zlib_filefunc64_def functions{};
        functions.zopen64_file = memOpen;
        functions.zread_file = memRead;
        functions.zwrite_file = memWrite;
        functions.ztell64_file = memTell;
        functions.zseek64_file = memSeek;
        functions.zclose_file = memClose;
        functions.zerror_file = memError;
        // minizip keeps this address for as long as the handle is open. It points into the object
        // itself, which is why copying is deleted.
        functions.opaque = &m_memory;
        // The name is a mere label, since memOpen ignores it.
        m_zip = unzOpen2_64("workbook", &functions);
        // The message depends on the first two bytes: a file that starts like a zip but cannot be
        // opened is called damaged, and anything else is said to be no workbook at all.
        if (!m_zip)
            refuse(bytes.startsWith("PK")
                       ? Damaged
                       : QStringLiteral("Not an Excel workbook: the file is no zip archive"));
    }
    ~Archive() { unzClose(m_zip); }
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    unzFile zip() const { return m_zip; }
    bool has(const QString &name) const
    {
        // The final 1 asks for a case-sensitive match. A hit also makes that entry the current
        // one.
        return unzLocateFile(m_zip, name.toUtf8().constData(), 1) == UNZ_OK;
    }

    // The most text the result may hold; PartDevice also applies it to a single run of bytes
    // without a tag boundary.
    const qint64 capacity;
    // The most bytes that may be unpacked in total. It is compared with `unpacked`, which counts
    // what really came out, not with the sizes the archive declares.
    const qint64 limit;
    // Everything unpacked so far, over all parts.
    qint64 unpacked = 0;

    // Tells `progress` from now on how far the read is: the bytes unpacked
    // against what all parts together declare they unpack to.
    void follow(const std::function<bool(double)> &progress)
    {
        // An empty function is allowed: goOn then reports true without calling anything, and the
        // entries need not be walked.
        m_progress = progress;
        if (!progress)
            return;
        // This walk moves the current entry, so it has to run before any part is opened.
        for (int at = unzGoToFirstFile(m_zip); at == UNZ_OK; at = unzGoToNextFile(m_zip)) {
            unz_file_info64 info{};
            // Declared sizes come from the file and may be absurd, so each is capped at the limit
            // before it is added. The sum only scales the progress and guards nothing.
            if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK)
                m_declared += qint64(std::min<ZPOS64_T>(info.uncompressed_size, ZPOS64_T(limit)));
        }
    }
    // False once the caller has called the read off.
    bool goOn() const
    {
        // Declared sizes may be too small or zero, hence the divisor of at least 1 and the cap at
        // 1.0. With 50 bytes unpacked and 200 declared the callback gets 0.25.
        return !m_progress || m_progress(std::min(
                                  1.0, double(unpacked) / double(std::max<qint64>(1, m_declared))));
    }

private:
    Memory m_memory;
    unzFile m_zip = nullptr;
    std::function<bool(double)> m_progress;
    qint64 m_declared = 0;
};

// One part of the archive as a device the XML reader pulls from, so the XML
// is parsed as it unpacks and never held whole.
class PartDevice : public QIODevice
{
public:
    PartDevice(Archive &archive, const QString &name) : m_archive(archive)
    {
        if (unzLocateFile(archive.zip(), name.toUtf8().constData(), 1) != UNZ_OK)
            refuse(QStringLiteral("Not an Excel workbook: it has no part %1").arg(name));
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(archive.zip(), &info, nullptr, 0, nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            refuse(Damaged);
        // Bit 0 of a zip entry's flags marks it as encrypted. It is tested before opening, so that
        // the user reads this cause and not a general one about damage.
        if (info.flag & 1)
            refuse(QStringLiteral("The workbook is encrypted"));
        if (unzOpenCurrentFile(archive.zip()) != UNZ_OK)
            refuse(Damaged);
        // Opened last, once the entry is ready, since readData may be called from then on.
        open(QIODevice::ReadOnly);
    }
    ~PartDevice() override
    {
        // Covers the ways out by exception. After finish the flag is already false, so the entry
        // is not closed twice.
        if (m_open)
            unzCloseCurrentFile(m_archive.zip());
    }

    bool isSequential() const override { return true; }

    // Called when the XML has been read through: the rest of the part must
    // unpack cleanly too, or the part was damaged.
    void finish()
    {
        char rest[4096];
        // Drained to the end because minizip compares the checksum when the entry is closed, and
        // only if all of it has been read. These bytes count against the limits too.
        while (readData(rest, sizeof rest) > 0) {
        }
        checkFailure();
        // Cleared before the close, whose result may throw: the destructor then leaves the entry
        // alone.
        m_open = false;
        if (unzCloseCurrentFile(m_archive.zip()) != UNZ_OK)
            refuse(Damaged);
    }

    // Why reading stopped short, when it did.
    void checkFailure() const
    {
        // At most one of these flags is set, since readData returns -1 straight away once one of
        // them is.
        if (m_overLimit)
            refuse(QStringLiteral("The workbook unpacks to more than %1 MiB, as a zip bomb does")
                       .arg(m_archive.limit / (1024 * 1024)));
        // Not a Refusal: the workbook is sound but its text is too large, so the same error is
        // thrown as in Lines and no path is added.
        if (m_tooLong)
            throw Error(QStringLiteral("Text exceeds memo capacity"));
        if (m_broken)
            refuse(Damaged);
        if (m_cancelled)
            throw Cancelled();
    }

protected:
    // Fills as much of the buffer as it can and checks the limits after every chunk. A failed
    // check discards the call's bytes by returning -1, as nothing may be built from them.
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_overLimit || m_tooLong || m_broken || m_cancelled || !m_open)
            return -1;
        qint64 got = 0;
        while (got < maxSize) {
            // At most 1 MiB per step, so a large request still reaches the limit checks and the
            // progress callback at regular intervals.
            const auto want = static_cast<unsigned>(std::min<qint64>(maxSize - got, 1 << 20));
            const int n = unzReadCurrentFile(m_archive.zip(), data + got, want);
            if (n < 0) {
                m_broken = true;
                // Bytes unpacked before the damage are still handed over; the flag makes the next
                // call return -1.
                return got > 0 ? got : -1;
            }
            // The entry's end. Returning 0 or a short count here is no failure, so no flag is set.
            if (n == 0)
                break;
            // The XML reader holds a whole text or tag until it ends: one
            // longer than the capacity is refused before it is held.
            const char *chunk = data + got;
            // Searches backwards for the chunk's last tag boundary. For the chunk "<v>12" it stops
            // just after the '>', i is 3 and the run becomes 2. A chunk without a boundary adds
            // its full length to the run carried over from earlier chunks.
            qsizetype i = n;
            while (i > 0 && chunk[i - 1] != '<' && chunk[i - 1] != '>')
                --i;
            m_run = i > 0 ? n - i : m_run + n;
            got += n;
            m_archive.unpacked += n;
            if (m_archive.unpacked > m_archive.limit) {
                m_overLimit = true;
                return -1;
            }
            if (m_run > m_archive.capacity) {
                m_tooLong = true;
                return -1;
            }
            // Asked last, so the fraction passed on already includes this chunk.
            if (!m_archive.goOn()) {
                m_cancelled = true;
                return -1;
            }
        }
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    Archive &m_archive;
    qint64 m_run = 0; // bytes since the last '<' or '>'
    bool m_open = true;
    bool m_overLimit = false;
    bool m_tooLong = false;
    bool m_broken = false;
    bool m_cancelled = false;
};

// Reads one part with `read`, which is given the XML reader; damage in the
// XML or in the zip is refused with its cause.
template <typename Read> void readPart(Archive &archive, const QString &name, Read &&read)
{
    // If `read` throws, this object's destructor closes the entry, so another part can be opened
    // afterwards.
    PartDevice device(archive, name);
    QXmlStreamReader xml(&device);
    read(xml);
    // Must come before the XML error test: when the device stops early, the XML reader sees a
    // cut-off document and would blame the XML instead of the limit, the cancelling or the damaged
    // zip.
    device.checkFailure();
    if (xml.hasError())
        refuse(QStringLiteral("The workbook is damaged: %1, line %2: %3")
                   .arg(name)
                   .arg(xml.lineNumber())
                   .arg(xml.errorString()));
    device.finish();
}

// --- Parts and their relationships -----------------------------------------

// Resolves a relationship's target against the folder of the part that
// owns it ("xl/"); a leading slash starts from the archive's root.
QString resolve(const QString &folder, const QString &target)
{
    // Entry names in the archive have no leading slash, so "/xl/worksheets/sheet1.xml" loses its
    // first character, while "worksheets/sheet1.xml" gets the folder "xl/" in front. Both give the
    // same name. cleanPath removes "." and ".." steps, which a lookup by exact name would not
    // match.
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.mid(1));
    return QDir::cleanPath(folder + target);
}

struct Relationship
{
    QString id;
    QString type;
    QString target;
};

QList<Relationship> readRelationships(Archive &archive, const QString &name)
{
    QList<Relationship> relationships;
    readPart(archive, name, [&](QXmlStreamReader &xml) {
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship") {
                const auto attributes = xml.attributes();
                // A missing attribute gives an empty string here, so the caller has to cope with
                // empty ids and targets.
                relationships.append({attributes.value(QLatin1String("Id")).toString(),
                                      attributes.value(QLatin1String("Type")).toString(),
                                      attributes.value(QLatin1String("Target")).toString()});
            }
        }
    });
    return relationships;
}

// The text of a string item (<si> or <is>): its own <t>, or its rich text
// runs' <t> one after the other. Phonetic guides (<rPh>) are not shown.
QString readStringItem(QXmlStreamReader &xml)
{
    QString text;
    // Depth of open <rPh> elements; a <t> counts only while this is 0.
    int phonetic = 0;
    const QString end = xml.name().toString();
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0)
                text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == u"rPh")
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return text;
}

// --- Number formats -------------------------------------------------------

enum class Shown { General, Date, DateTime, DateTimeSeconds, Time, TimeSeconds };

// What a format code shows a number as: a date, a time, both, or the number.
Shown shownByCode(QStringView code)
{
    // Only the first section, the one for positive numbers, decides.
    bool date = false, time = false, seconds = false;
    bool quoted = false, bracket = false;
    // A small state machine over the characters. For "yyyy/m/d h:mm" the letters before the space
    // set the date flag, 'h' sets the time flag, and the later 'm' changes nothing, which gives
    // DateTime.
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            quoted = c != u'"';
            continue;
        }
        // Text in square brackets is skipped: a colour such as [Red] would otherwise count its 'd'
        // as a day.
        if (bracket) {
            bracket = c != u']';
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u'[') {
            bracket = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            ++i; // the next character is shown as it stands
        } else if (c == u';') {
            // A semicolon inside quotes or brackets, or after an escape, never gets here, so only
            // a real section separator ends the scan.
            break;
        } else {
            const QChar l = c.toLower();
            if (l == u'y' || l == u'd' || l == u'e')
                date = true;
            else if (l == u'h')
                time = true;
            else if (l == u's')
                time = seconds = true;
            else if (l == u'm')
                date = date || !time; // "m" after "h" is minutes
        }
    }
    if (date && time)
        return seconds ? Shown::DateTimeSeconds : Shown::DateTime;
    if (date)
        return Shown::Date;
    if (time)
        return seconds ? Shown::TimeSeconds : Shown::Time;
    return Shown::General;
}

// The formats Excel has without writing them out.
Shown shownByBuiltIn(int id)
{
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) ||
        (id >= 50 && id <= 54) || (id >= 57 && id <= 58))
        return Shown::Date;
    if (id == 22)
        return Shown::DateTime;
    if (id == 20 || id == 32 || id == 55)
        return Shown::Time;
    if (id == 18 || id == 19 || id == 21 || id == 33 || id == 45 || id == 46 || id == 47 ||
        id == 56)
        return Shown::TimeSeconds;
    return Shown::General;
}

// For each cell style (the cell's "s"), what a number in it shows as.
QList<Shown> readStyles(Archive &archive, const QString &name)
{
    // Filled from <numFmt> and looked up while reading <cellXfs>, which works because the format
    // definitions come earlier in the styles part.
    QHash<int, QString> codes;
    QList<Shown> styles;
    readPart(archive, name, [&](QXmlStreamReader &xml) {
        // <xf> also occurs in lists other than <cellXfs>. Counting those would shift the positions
        // that the cells' "s" values refer to.
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                const auto attributes = xml.attributes();
                if (xml.name() == u"numFmt") {
                    codes.insert(attributes.value(QLatin1String("numFmtId")).toInt(),
                                 attributes.value(QLatin1String("formatCode")).toString());
                } else if (xml.name() == u"cellXfs") {
                    inCellXfs = true;
                } else if (inCellXfs && xml.name() == u"xf") {
                    const int id = attributes.value(QLatin1String("numFmtId")).toInt();
                    const auto code = codes.constFind(id);
                    // One entry per <xf>, even for General, because the position in the list is
                    // the style's number. A code written out in the workbook wins over the
                    // built-in meaning of the same id.
                    styles.append(code != codes.cend() ? shownByCode(*code) : shownByBuiltIn(id));
                }
            } else if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs") {
                inCellXfs = false;
            }
        }
    });
    return styles;
}

// --- The sheet --------------------------------------------------------------

// 1 for "A7", 28 for "AB7"; 0 when the reference has no column.
int columnOf(QStringView reference)
{
    int column = 0;
    for (const QChar c : reference) {
        const char16_t u = c.unicode();
        // Letters are digits of base 26 running from 1 to 26, so "AB" is 1 * 26 + 2 = 28. The
        // first character that is no letter, normally the row number, ends it.
        if (u >= u'A' && u <= u'Z')
            column = column * 26 + (u - u'A' + 1);
        else if (u >= u'a' && u <= u'z')
            column = column * 26 + (u - u'a' + 1);
        else
            break;
        // Stops after the value passes 2^24, long before another multiplication by 26 could
        // overflow an int, however many letters the reference has.
        if (column > (1 << 24))
            break;
    }
    return column;
}

// A cell's text on one line: a line break typed into a cell (Alt+Enter)
// would otherwise split one row into two entries.
void flatten(QString &text)
{
    if (!text.contains(u'\n') && !text.contains(u'\r'))
        return;
    // The pair goes first, so that it becomes one space; replacing the single characters first
    // would make two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
}

struct Cell
{
    // Counted from 1, and 0 when the cell's reference has no letters, which sorts such a cell to
    // the front of its row.
    int column;
    QString text;
};

struct Workbook
{
    // In file order, since cells refer to them by position; leaving out an empty string would
    // shift those after it.
    QStringList sharedStrings;
    QList<Shown> styles;
    // Which of two calendars serial numbers count from: day 0 is 1904/1/1 when true, and day 1 is
    // 1900/1/1 when false.
    bool from1904 = false;
};

QString dateText(double serial, Shown shown, bool from1904)
{
    switch (shown) {
    case Shown::Date:
        return dateSerialText(serial, DateShape::Date, from1904);
    case Shown::DateTime:
        return dateSerialText(serial, DateShape::DateTime, from1904);
    case Shown::DateTimeSeconds:
        return dateSerialText(serial, DateShape::DateTimeSeconds, from1904);
    case Shown::Time:
        return dateSerialText(serial, DateShape::Time, from1904);
    case Shown::TimeSeconds:
        return dateSerialText(serial, DateShape::TimeSeconds, from1904);
    case Shown::General:
        break;
    }
    // An empty string means "no date", and cellText then shows the plain number.
    return {};
}

// The text of a cell of type `type` whose value is `value`, in style `style`.
QString cellText(const Workbook &book, QStringView type, const QString &value, int style)
{
    if (type == u"s") {
        bool ok = false;
        const qsizetype index = value.toLongLong(&ok);
        // Refused rather than shown as blank, since an index outside the list means that text is
        // missing from the workbook.
        if (!ok || index < 0 || index >= book.sharedStrings.size())
            refuse(QStringLiteral(
                "The workbook is damaged: a cell refers to a missing shared string"));
        return book.sharedStrings[index];
    }
    // These types already hold the text to show: a formula's string result, text stored in the
    // cell, and an error value.
    if (type == u"str" || type == u"inlineStr" || type == u"e")
        return value;
    if (type == u"b")
        return value.trimmed() == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (type == u"d") {
        const QDateTime at = QDateTime::fromString(value.trimmed(), Qt::ISODateWithMs);
        // Text that does not parse as an ISO date is shown as stored, so the cell's content is not
        // lost.
        if (!at.isValid())
            return value;
        const QTime time = at.time();
        // Midnight is taken as "no time given": 2024-03-05T00:00:00 becomes 2024/3/5, and
        // 2024-03-05T14:30:00 becomes 2024/3/5 14:30.
        if (time == QTime(0, 0))
            return QStringLiteral("%1/%2/%3")
                .arg(at.date().year())
                .arg(at.date().month())
                .arg(at.date().day());
        return QStringLiteral("%1/%2/%3 %4")
            .arg(at.date().year())
            .arg(at.date().month())
            .arg(at.date().day())
            .arg(time.toString(time.second() ? QStringLiteral("h:mm:ss") : QStringLiteral("h:mm")));
    }
    // A number.
    const Shown shown =
        style >= 0 && style < book.styles.size() ? book.styles[style] : Shown::General;
    if (shown != Shown::General) {
        bool ok = false;
        const double serial = value.trimmed().toDouble(&ok);
        if (ok) {
            const QString date = dateText(serial, shown, book.from1904);
            if (!date.isEmpty())
                return date;
        }
    }
    // Also reached by a date-styled cell whose value is no number; generalNumberText returns such
    // text unchanged.
    return generalNumberText(value);
}

// Collects the list's text, held to the capacity as the text import is.
class Lines
{
public:
    explicit Lines(qint64 capacity) : m_capacity(capacity) {}

    void add(QList<Cell> &cells)
    {
        // Cells may come out of column order. A stable sort keeps two cells with the same column
        // in the order the file has them.
        std::stable_sort(cells.begin(), cells.end(),
                         [](const Cell &a, const Cell &b) { return a.column < b.column; });
        bool first = true;
        if (m_lines > 0)
            append(QStringLiteral("\r\n"));
        for (const Cell &cell : cells) {
            if (!first)
                append(QStringLiteral(" "));
            append(cell.text);
            first = false;
        }
        ++m_lines;
    }

    // A row read by the sheet scanner: its cells' texts are pieces of `row`.
    template <typename Piece> void add(std::vector<Piece> &pieces, const std::u16string &row)
    {
        // Rows are normally sorted already, so the cheap test spares the sort, which may allocate
        // memory, for nearly every row.
        if (!std::is_sorted(pieces.begin(), pieces.end(),
                            [](const Piece &a, const Piece &b) { return a.column < b.column; }))
            std::stable_sort(pieces.begin(), pieces.end(),
                             [](const Piece &a, const Piece &b) { return a.column < b.column; });
        if (m_lines > 0)
            append(u"\r\n");
        bool first = true;
        for (const Piece &piece : pieces) {
            if (!first)
                append(u" ");
            append(QStringView(row.data() + piece.at, piece.size));
            first = false;
        }
        ++m_lines;
    }

    // Moves the text out, so call it once and after the last row.
    QString take() { return std::move(m_text); }

private:
    void append(QStringView text)
    {
        // Counted as the text file of the same list would be, in UTF-8.
        m_bytes += text.size();
        for (const QChar c : text)
            if (c.unicode() >= 0x80)
                m_bytes += c.unicode() >= 0x800 && !c.isSurrogate() ? 2 : 1;
        // Checked before the text is appended, so the string never grows beyond the capacity.
        // Separators pass through here and are counted too.
        if (m_bytes > m_capacity)
            throw Error(QStringLiteral("Text exceeds memo capacity"));
        m_text += text;
    }

    qint64 m_capacity;
    qint64 m_bytes = 0;
    qsizetype m_lines = 0;
    QString m_text;
};

// --- The sheet, read fast ---------------------------------------------------

// Thrown when the sheet's XML uses something the fast reader leaves to
// QXmlStreamReader: a comment, CDATA, a named entity of a document type, a
// declared encoding other than UTF-8, or XML that is not well formed. The
// sheet is then read again by QXmlStreamReader, which shows the same text or
// names the fault as it always did.
struct Unusual
{
};

// Declared noreturn, so the compiler accepts callers that leave a variable unset on this path,
// such as the decoding functions below.
[[noreturn]] void unusual()
{
    throw Unusual{};
}

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// ASCII letters and underscore only. XML allows many more, and names that use them go to the XML
// reader. The colon is left out too, so callers that accept prefixes test for it themselves.
bool isNameStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool isXmlChar(char32_t u)
{
    return u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) ||
           (u >= 0xE000 && u <= 0xFFFD) || (u >= 0x10000 && u <= 0x10FFFF);
}

void appendCodePoint(std::u16string &out, char32_t u)
{
    if (u >= 0x10000) {
        // Splits the code point into a surrogate pair. U+1F600 minus 0x10000 is 0xF600; its upper
        // bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
        out += char16_t(0xD800 + ((u - 0x10000) >> 10));
        out += char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
    } else {
        out += char16_t(u);
    }
}

// One UTF-8 character at `p`, not past `end`; its code point, with `p` moved
// past it. Anything malformed, or no character XML allows, is left to the
// XML reader.
char32_t decodeUtf8(const char *&p, const char *end)
{
    const auto b0 = static_cast<unsigned char>(*p);
    int more;
    char32_t u;
    if (b0 < 0x80) {
        ++p;
        return b0;
    }
    // Lead bytes C0 and C1 could only start overlong forms, and those above F4 only values past
    // U+10FFFF, so they match no branch.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        more = 1;
        u = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        more = 2;
        u = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        more = 3;
        u = b0 & 0x07;
    } else {
        unusual();
    }
    // The lead byte and all that follow it must lie before `end`. A character is not cut by a
    // chunk border here, because the scanner passes only complete runs of text.
    if (end - p <= more)
        unusual();
    for (int k = 1; k <= more; ++k) {
        const auto b = static_cast<unsigned char>(p[k]);
        if ((b & 0xC0) != 0x80)
            unusual();
        // Each following byte adds six bits. For "€", E2 82 AC, the value goes from 0x2 to 0x82 to
        // 0x20AC.
        u = (u << 6) | (b & 0x3F);
    }
    // Overlong forms and surrogates.
    if ((more == 2 && u < 0x800) || (more == 3 && u < 0x10000) || !isXmlChar(u))
        unusual();
    p += more + 1;
    return u;
}

// Checks the character data in [p, end) and, when `out` is given, appends its
// text with references resolved. The data holds no '<'.
void characterData(const char *p, const char *end, std::u16string *out)
{
    const char *const begin = p;
    while (p < end) {
        const char c = *p;
        if (c == '&') {
            const char *semicolon = static_cast<const char *>(std::memchr(p, ';', end - p));
            if (!semicolon)
                unusual();
            const std::string_view ref(p + 1, semicolon - p - 1);
            char32_t u = 0;
            if (ref == "lt")
                u = '<';
            else if (ref == "gt")
                u = '>';
            else if (ref == "amp")
                u = '&';
            else if (ref == "quot")
                u = '"';
            else if (ref == "apos")
                u = '\'';
            else if (ref.size() >= 2 && ref[0] == '#') {
                const bool hex = ref[1] == 'x';
                const std::string_view digits = ref.substr(hex ? 2 : 1);
                // Eight digits fit into 32 bits in either base, so the sum below cannot overflow
                // before isXmlChar judges it. Longer references, even with mere leading zeros, go
                // to the XML reader.
                if (digits.empty() || digits.size() > 8)
                    unusual();
                for (const char d : digits) {
                    int v;
                    if (d >= '0' && d <= '9')
                        v = d - '0';
                    else if (hex && d >= 'a' && d <= 'f')
                        v = d - 'a' + 10;
                    else if (hex && d >= 'A' && d <= 'F')
                        v = d - 'A' + 10;
                    else
                        unusual();
                    u = u * (hex ? 16 : 10) + v;
                }
                if (!isXmlChar(u))
                    unusual();
            } else {
                unusual();
            }
            if (out)
                appendCodePoint(*out, u);
            p = semicolon + 1;
        } else if (static_cast<unsigned char>(c) < 0x80) {
            // A line end is normalised by the XML reader, and "]]>" is not
            // allowed in text: both left to it.
            if ((c == '\r' && out) ||
                (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t' && c != '\r'))
                unusual();
            // The look back stays inside this run of data, hence the test that two characters have
            // already been passed.
            if (c == '>' && p - begin >= 2 && p[-1] == ']' && p[-2] == ']')
                unusual();
            if (out)
                *out += char16_t(c);
            ++p;
        } else {
            const char32_t u = decodeUtf8(p, end);
            if (out)
                appendCodePoint(*out, u);
        }
    }
}

// One cell's text within the row being read.
struct Piece
{
    int column;
    qsizetype at;
    qsizetype size;
};

// True when Excel's General format shows the stored number `value` as it
// stands: a whole number in at most 15 digits, without a leading zero.
bool showsAsStored(std::u16string_view value)
{
    std::u16string_view digits = value;
    if (!digits.empty() && digits.front() == u'-')
        digits.remove_prefix(1);
    // Also turns away "-0", whose digits are shorter than the value. It goes through
    // generalNumberText instead and shows as 0; "007" likewise shows as 7.
    if (digits.empty() || digits.size() > 15 || (digits.front() == u'0' && digits.size() > 1) ||
        (digits.front() == u'0' && digits.size() != value.size()))
        return false;
    return std::all_of(digits.begin(), digits.end(),
                       [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// Reads the sheet's XML, or the shared strings', straight from the unpacked
// bytes, in big chunks into one reused buffer, and builds each row's line
// without a string per cell. It understands exactly the XML that spreadsheet
// writers produce and hands anything else over by throwing `Unusual`.
class PartScanner
{
public:
    PartScanner(PartDevice &device, const Workbook &book, Lines &lines)
        : m_device(device), m_book(book), m_lines(&lines)
    {
    }
    // The shared strings, each held to `capacity` with the others.
    PartScanner(PartDevice &device, const Workbook &book, QStringList &shared, qint64 capacity)
        : m_device(device), m_book(book), m_shared(&shared), m_capacity(capacity)
    {
    }

    void run()
    {
        for (;;) {
            // Pointers are taken anew on every round because fill may move the buffer. Only the
            // offset m_at survives from one round to the next.
            const char *data = m_buffer.constData();
            const char *p = data + m_at;
            const char *end = data + m_buffer.size();
            const char *lt = static_cast<const char *>(std::memchr(p, '<', end - p));
            if (!lt) {
                // Without a '<' the text may continue in the next chunk, so nothing is consumed
                // yet and the whole run is looked at again after the refill.
                if (fill())
                    continue;
                text(p, end);
                // At the part's end exactly one root must have been opened and closed; a cut-off
                // document goes to the XML reader, which names the fault.
                if (!m_rootSeen || !m_open.empty())
                    unusual();
                return;
            }
            if (lt > p) {
                text(p, lt);
                // Even white space in front of it rules out an XML declaration.
                m_declarationAllowed = false;
                // Steps past the text before the tag is looked for. If the tag is incomplete, the
                // loop starts over, and the text would otherwise be collected twice.
                m_at = lt - data;
            }
            const char *gt = tagEnd(lt, end);
            if (!gt) {
                if (!fill())
                    unusual();
                continue;
            }
            // The tag's names and attributes are views into the buffer, valid only until the next
            // fill. Whatever must last longer is copied.
            tag(lt, gt);
            m_at = gt + 1 - m_buffer.constData();
            m_declarationAllowed = false;
        }
    }

private:
    static constexpr qint64 Chunk = 1 << 20;

    // Appends the next unpacked bytes to what is left of the buffer; false at
    // the part's end.
    bool fill()
    {
        if (m_at > 0) {
            m_started = true;
            // Drops what has been handled, so the buffer holds only the unfinished text or tag
            // plus new bytes.
            m_buffer.remove(0, m_at);
            m_at = 0;
        }
        const qsizetype held = m_buffer.size();
        // A text or tag longer than a chunk is scanned again from its start
        // on each read: reading more at once keeps that from growing with
        // the square of its length, and the bound keeps the buffer near it.
        const qint64 want = std::clamp<qint64>(held, Chunk, 8 * Chunk);
        m_buffer.resize(held + want);
        const qint64 got = m_device.read(m_buffer.data() + held, want);
        if (got < 0) {
            m_buffer.resize(held);
            // Throws the recorded reason, such as the limit or a cancelled read. Only a failure
            // without one falls through to the XML reader.
            m_device.checkFailure();
            unusual();
        }
        m_buffer.resize(held + got);
        // Looked for only before anything has been consumed; the same bytes later in the part are
        // ordinary text.
        if (!m_started && held == 0 && got >= 3 && m_buffer.startsWith("\xEF\xBB\xBF"))
            m_at = 3; // a byte order mark
        return got > 0;
    }

    // The '>' that ends the markup at `lt`, or null when it is not all in the
    // buffer yet.
    static const char *tagEnd(const char *lt, const char *end)
    {
        // A '>' within quotes belongs to an attribute value and does not end the tag.
        char quote = 0;
        for (const char *p = lt + 1; p < end; ++p) {
            const char c = *p;
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return p;
            }
        }
        return nullptr;
    }

    void text(const char *p, const char *end)
    {
        // Outside the root element XML allows only white space.
        if (m_open.empty()) {
            if (!std::all_of(p, end, isSpace))
                unusual();
            return;
        }
        characterData(p, end, collecting() ? &m_value : nullptr);
    }

    bool collecting() const
    {
        // Text directly in an <si> or <is>, outside its <t>, is checked but not kept.
        return m_sub == Sub::Value || (m_sub == Sub::Item && m_textDepth > 0);
    }

    struct Attribute
    {
        std::string_view name;
        std::string_view value;
    };

    // Splits the inside of a tag, after its name, into attributes.
    void attributes(const char *p, const char *end)
    {
        m_attributes.clear();
        for (;;) {
            const char *q = p;
            while (p < end && isSpace(*p))
                ++p;
            if (p == end)
                return;
            // Being at the same place as before the white space loop means that no space separates
            // this attribute from what precedes it, which XML forbids.
            if (p == q || !isNameStart(*p))
                unusual();
            const char *name = p;
            while (p < end && (isNameChar(*p) || *p == ':'))
                ++p;
            const std::string_view attributeName(name, p - name);
            while (p < end && isSpace(*p))
                ++p;
            if (p == end || *p != '=')
                unusual();
            ++p;
            while (p < end && isSpace(*p))
                ++p;
            if (p == end || (*p != '"' && *p != '\''))
                unusual();
            const char quote = *p++;
            const char *value = p;
            while (p < end && *p != quote)
                ++p;
            if (p == end)
                unusual();
            const std::string_view attributeValue(value, p - value);
            ++p;
            if (attributeValue.find('<') != std::string_view::npos)
                unusual();
            characterData(attributeValue.data(), attributeValue.data() + attributeValue.size(),
                          nullptr);
            // Two attributes of one name, also in different namespaces, are
            // left to the XML reader to judge.
            const bool declaration = attributeName.substr(0, 5) == "xmlns";
            // Compares local names as well: "a:id" and "b:id" clash only if both prefixes stand
            // for the same namespace, which is not tracked here. Namespace declarations are exempt
            // from that second test.
            for (const Attribute &other : m_attributes)
                if (other.name == attributeName ||
                    (!declaration && other.name.substr(0, 5) != "xmlns" &&
                     localName(other.name) == localName(attributeName)))
                    unusual();
            m_attributes.push_back({attributeName, attributeValue});
        }
    }

    static std::string_view localName(std::string_view name)
    {
        const auto colon = name.find(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    }

    // Checks a qualified name's prefix is declared where it is used.
    void checkPrefix(std::string_view name) const
    {
        const auto colon = name.find(':');
        if (colon == std::string_view::npos)
            return;
        const std::string_view prefix = name.substr(0, colon);
        const std::string_view local = name.substr(colon + 1);
        if (prefix.empty() || local.empty() || !isNameStart(local.front()) ||
            local.find(':') != std::string_view::npos)
            unusual();
        // The prefix "xml" is bound by the XML standard and needs no declaration.
        if (prefix == "xml")
            return;
        if (std::find(m_prefixes.begin(), m_prefixes.end(), prefix) == m_prefixes.end())
            unusual();
    }

    void tag(const char *lt, const char *gt)
    {
        if (gt - lt < 2)
            unusual();
        if (lt[1] == '?') {
            declaration(lt, gt);
            return;
        }
        // Comments, CDATA sections and document types all start this way.
        if (lt[1] == '!')
            unusual();
        if (lt[1] == '/') {
            const char *p = lt + 2;
            const char *name = p;
            while (p < gt && !isSpace(*p))
                ++p;
            const std::string_view qualified(name, p - name);
            while (p < gt && isSpace(*p))
                ++p;
            // The end tag must repeat the innermost open element's full name, prefix included.
            if (p != gt || m_open.empty() || m_open.back().name != qualified)
                unusual();
            endElement(localName(qualified));
            return;
        }
        // For "<c/>" the slash is left out of the attribute range, and the element is started and
        // ended in one go below.
        const bool empty = gt[-1] == '/';
        const char *end = empty ? gt - 1 : gt;
        const char *p = lt + 1;
        if (!isNameStart(*p))
            unusual();
        while (p < end && (isNameChar(*p) || *p == ':'))
            ++p;
        const std::string_view qualified(lt + 1, p - lt - 1);
        if (p < end && !isSpace(*p))
            unusual();
        attributes(p, end);
        if (m_open.empty() && m_rootSeen)
            unusual(); // a second root
        m_rootSeen = true;
        // The number of prefixes before this element adds its own; endElement cuts the list back
        // to it, which ends their scope.
        const std::size_t declared = m_prefixes.size();
        for (const Attribute &attribute : m_attributes) {
            if (attribute.name.substr(0, 6) == "xmlns:") {
                if (attribute.value.empty())
                    unusual();
                m_prefixes.emplace_back(attribute.name.substr(6));
            }
        }
        // Done after the loop above, because an element may use a prefix that it declares itself.
        checkPrefix(qualified);
        for (const Attribute &attribute : m_attributes)
            if (attribute.name.substr(0, 6) != "xmlns:")
                checkPrefix(attribute.name);
        // Pushed before startElement runs, so the depth there includes the element itself: the
        // root has depth 1, and 0 is free to mean "none". The name is copied because the buffer
        // may move before the end tag arrives.
        m_open.push_back({std::string(qualified), declared});
        startElement(localName(qualified));
        if (empty)
            endElement(localName(qualified));
    }

    // The XML declaration, allowed only at the very start.
    void declaration(const char *lt, const char *gt)
    {
        if (!m_declarationAllowed || gt[-1] != '?' || gt - lt < 6 ||
            std::string_view(lt, 5) != "<?xml" || !isSpace(lt[5]))
            unusual();
        attributes(lt + 5, gt - 1);
        std::size_t k = 0;
        // The three attributes must come in a fixed order, so `k` moves on only when the expected
        // one is present. Anything left over at the end is handed to the XML reader.
        const auto is = [&](std::string_view name) {
            return k < m_attributes.size() && m_attributes[k].name == name;
        };
        if (!is("version") || m_attributes[k].value != "1.0")
            unusual();
        ++k;
        if (is("encoding")) {
            const std::string_view encoding = m_attributes[k].value;
            // Setting bit 0x20 turns ASCII capitals into small letters, so "UTF-8" and "utf-8"
            // both pass.
            if (encoding.size() != 5 || (encoding[0] | 0x20) != 'u' ||
                (encoding[1] | 0x20) != 't' || (encoding[2] | 0x20) != 'f' || encoding[3] != '-' ||
                encoding[4] != '8')
                unusual();
            ++k;
        }
        if (is("standalone")) {
            if (m_attributes[k].value != "yes" && m_attributes[k].value != "no")
                unusual();
            ++k;
        }
        if (k != m_attributes.size())
            unusual();
    }

    const Attribute *attribute(std::string_view name) const
    {
        // Matches the full name, so a prefixed "x:r" is not taken for "r".
        for (const Attribute &a : m_attributes)
            if (a.name == name)
                return &a;
        return nullptr;
    }

    void startElement(std::string_view name)
    {
        const std::size_t depth = m_open.size();
        if (m_shared) {
            if (m_sub == Sub::Item)
                itemStart(name, depth, "si");
            else if (name == "si")
                startItem(depth);
            return;
        }
        // Outside a cell only rows and cells matter; the elements around them are checked for form
        // and otherwise ignored.
        if (m_cellDepth == 0) {
            if (name == "row") {
                m_pieces.clear();
                m_row.clear();
                m_lastColumn = 0;
            } else if (name == "c") {
                startCell(depth);
            }
            return;
        }
        switch (m_sub) {
        case Sub::None:
            // Remembers the depth of the cell's direct child. Elements nested deeper do not change
            // the state, so a <v> inside a skipped element is not taken for the cell's value.
            m_subDepth = depth;
            if (name == "v") {
                m_sub = Sub::Value;
                m_value.clear();
                m_hasValue = true;
            } else if (name == "is") {
                startItem(depth);
                m_hasValue = true;
            } else {
                m_sub = Sub::Skip; // a formula and the like
            }
            break;
        case Sub::Item:
            itemStart(name, depth, "is");
            break;
        case Sub::Value:
        case Sub::Skip:
            break;
        }
    }

    // A string item (<si> or <is>): its own <t>, or its rich text runs' <t>
    // one after the other, as `readStringItem` reads it.
    void startItem(std::size_t depth)
    {
        m_sub = Sub::Item;
        m_subDepth = depth;
        m_value.clear();
        m_phonetic = 0;
        m_textDepth = 0;
    }

    void itemStart(std::string_view name, std::size_t depth, std::string_view item)
    {
        // Inside a <t> any child's text counts too, matching IncludeChildElements in
        // readStringItem.
        if (m_textDepth > 0)
            return;
        if (name == "rPh")
            ++m_phonetic;
        else if (name == "t" && m_phonetic == 0)
            m_textDepth = depth;
        else if (name == item)
            unusual();
    }

    void itemEnd(std::string_view name, std::size_t depth)
    {
        if (depth == m_textDepth)
            m_textDepth = 0;
        else if (m_textDepth == 0 && name == "rPh")
            --m_phonetic;
    }

    void endElement(std::string_view name)
    {
        // Taken before the pop, so it equals the depth that startElement saw for the same element.
        const std::size_t depth = m_open.size();
        m_prefixes.resize(m_open.back().declared);
        m_open.pop_back();
        if (m_shared) {
            if (m_sub != Sub::Item)
                return;
            if (depth != m_subDepth) {
                itemEnd(name, depth);
                return;
            }
            m_sub = Sub::None;
            // Counted in UTF-16 units, as the fallback in readWorkbook counts them, and checked
            // before the string is added.
            m_held += qint64(m_value.size());
            if (m_held > m_capacity)
                throw Error(QStringLiteral("Text exceeds memo capacity"));
            m_shared->append(QString::fromUtf16(m_value.data(), qsizetype(m_value.size())));
            return;
        }
        if (m_cellDepth == 0) {
            if (name == "row") {
                // A row in which no cell shows anything adds no line.
                if (!m_pieces.empty())
                    m_lines->add(m_pieces, m_row);
                m_pieces.clear();
                m_row.clear();
            }
            return;
        }
        if (depth == m_cellDepth) {
            endCell();
            return;
        }
        if (m_sub == Sub::Item)
            itemEnd(name, depth);
        if (depth == m_subDepth)
            m_sub = Sub::None;
    }

    void startCell(std::size_t depth)
    {
        m_type.clear();
        if (const Attribute *type = attribute("t")) {
            // The value is raw, so a reference in it would show its '&' here and is handed over
            // instead of being compared literally.
            if (!std::all_of(type->value.begin(), type->value.end(), isNameStart))
                unusual();
            m_type.assign(type->value.begin(), type->value.end());
        }
        m_style = -1;
        if (const Attribute *style = attribute("s")) {
            // Nine digits at most keep the number within an int.
            if (style->value.empty() || style->value.size() > 9)
                unusual();
            m_style = 0;
            for (const char d : style->value) {
                if (d < '0' || d > '9')
                    unusual();
                m_style = m_style * 10 + (d - '0');
            }
        }
        std::string_view reference;
        if (const Attribute *r = attribute("r"))
            reference = r->value;
        int column = 0;
        if (reference.empty()) {
            // A cell without a reference stands right of the one before it: after "C5" it gets
            // column 4.
            column = m_lastColumn + 1;
        } else {
            for (const char c : reference)
                if (!isNameChar(c) && c != '$')
                    unusual();
            // Repeats the rule of columnOf on bytes; the two must agree, or the readers would
            // order cells differently.
            for (const char c : reference) {
                if (c >= 'A' && c <= 'Z')
                    column = column * 26 + (c - 'A' + 1);
                else if (c >= 'a' && c <= 'z')
                    column = column * 26 + (c - 'a' + 1);
                else
                    break;
                if (column > (1 << 24))
                    break;
            }
        }
        m_lastColumn = column;
        m_column = column;
        m_cellDepth = depth;
        m_sub = Sub::None;
        m_hasValue = false;
        m_value.clear();
    }

    void endCell()
    {
        m_cellDepth = 0;
        m_sub = Sub::None;
        // A cell without a value or with an empty one gets no piece, so it leaves no extra space
        // in the line.
        if (!m_hasValue || m_value.empty())
            return;
        const qsizetype at = qsizetype(m_row.size());
        const std::u16string_view type(m_type);
        const bool general = m_style < 0 || m_style >= m_book.styles.size() ||
                             m_book.styles[m_style] == Shown::General;
        // Shortcut for a plain index, without a QString per cell. An index written in another way,
        // say with spaces around it, goes through cellText below, which parses it more leniently.
        if (type == u"s" && m_value.size() <= 15 &&
            std::all_of(m_value.begin(), m_value.end(),
                        [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
            qsizetype index = 0;
            for (const char16_t d : m_value)
                index = index * 10 + (d - u'0');
            if (index >= m_book.sharedStrings.size())
                refuse(QStringLiteral(
                    "The workbook is damaged: a cell refers to a missing shared string"));
            const QString &shared = m_book.sharedStrings[index];
            m_row.append(reinterpret_cast<const char16_t *>(shared.constData()),
                         std::size_t(shared.size()));
        } else if (type == u"inlineStr" || type == u"str" || type == u"e" ||
                   ((type.empty() || type == u"n") && general && showsAsStored(m_value))) {
            m_row += m_value;
        } else {
            const QString value = QString::fromUtf16(m_value.data(), qsizetype(m_value.size()));
            const QString shown = cellText(
                m_book, QStringView(m_type.data(), qsizetype(m_type.size())), value, m_style);
            m_row.append(reinterpret_cast<const char16_t *>(shown.constData()),
                         std::size_t(shown.size()));
        }
        // A cell's text on one line, as `flatten` makes it.
        std::size_t out = std::size_t(at);
        for (std::size_t i = out; i < m_row.size(); ++i) {
            char16_t c = m_row[i];
            if (c == u'\r' || c == u'\n') {
                if (c == u'\r' && i + 1 < m_row.size() && m_row[i + 1] == u'\n')
                    ++i;
                c = u' ';
            }
            m_row[out++] = c;
        }
        m_row.resize(out);
        // Text that turned out empty, such as an empty shared string, gets no piece and so no
        // separator.
        if (qsizetype(out) > at)
            m_pieces.push_back({m_column, at, qsizetype(out) - at});
    }

    // What the cell's current child is: its value, a string item, something to ignore, or nothing.
    // For shared strings only None and Item are used.
    enum class Sub { None, Value, Item, Skip };

    struct Open
    {
        std::string name;
        // Length to cut m_prefixes back to when the element ends.
        std::size_t declared;
    };

    PartDevice &m_device;
    const Workbook &m_book;
    Lines *m_lines = nullptr;
    QStringList *m_shared = nullptr;
    qint64 m_capacity = 0;
    qint64 m_held = 0;
    QByteArray m_buffer;
    // Offset of the first byte in m_buffer that has not been handled yet.
    qsizetype m_at = 0;
    bool m_started = false;
    bool m_declarationAllowed = true;
    bool m_rootSeen = false;
    std::vector<Open> m_open;
    // All prefixes in scope, the innermost last. A redeclared one appears twice, so ending the
    // inner scope leaves the outer entry in place.
    std::vector<std::string> m_prefixes;
    std::vector<Attribute> m_attributes;

    // Depth of the open cell, or 0 outside one.
    std::size_t m_cellDepth = 0;
    Sub m_sub = Sub::None;
    std::size_t m_subDepth = 0;
    std::size_t m_textDepth = 0;
    int m_phonetic = 0;
    std::u16string m_type;
    int m_style = -1;
    int m_column = 0;
    int m_lastColumn = 0;
    bool m_hasValue = false;
    std::u16string m_value;
    // The current row's cell texts one after the other, without separators; m_pieces says which
    // stretch belongs to which column. It is cleared for each row but keeps its memory.
    std::u16string m_row;
    std::vector<Piece> m_pieces;
};

QString readSheet(Archive &archive, const QString &name, const Workbook &book)
{
    const qint64 unpackedBefore = archive.unpacked;
    try {
        Lines lines(archive.capacity);
        PartDevice device(archive, name);
        PartScanner(device, book, lines).run();
        // Before the text is taken, because only this confirms that the part unpacked in full and
        // undamaged.
        device.finish();
        return lines.take();
    } catch (const Unusual &) {
        // By now the device has been destroyed and its entry closed, so the part can be opened
        // again. Resetting the count keeps the second pass from being charged twice; the reported
        // progress steps back with it.
        archive.unpacked = unpackedBefore;
    }

    // A fresh collector: the rows gathered before Unusual was thrown went away with the first one.
    Lines lines(archive.capacity);
    readPart(archive, name, [&](QXmlStreamReader &xml) {
        QList<Cell> cells;
        int lastColumn = 0;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (xml.name() == u"row") {
                    cells.clear();
                    lastColumn = 0;
                } else if (xml.name() == u"c") {
                    const auto attributes = xml.attributes();
                    const QString type = attributes.value(QLatin1String("t")).toString();
                    const int style = attributes.hasAttribute(QLatin1String("s"))
                                          ? attributes.value(QLatin1String("s")).toInt()
                                          : -1;
                    const auto reference = attributes.value(QLatin1String("r"));
                    const int column = reference.isEmpty() ? lastColumn + 1 : columnOf(reference);
                    lastColumn = column;
                    QString value;
                    bool hasValue = false;
                    while (!xml.atEnd()) {
                        const auto inner = xml.readNext();
                        if (inner == QXmlStreamReader::StartElement) {
                            if (xml.name() == u"v") {
                                value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                                hasValue = true;
                            } else if (xml.name() == u"is") {
                                value = readStringItem(xml);
                                hasValue = true;
                            } else {
                                // Consumes the child up to its own end tag, as the two branches
                                // above do. The first end tag this loop sees is therefore the
                                // cell's.
                                xml.skipCurrentElement(); // a formula and the like
                            }
                        } else if (inner == QXmlStreamReader::EndElement) {
                            break; // the cell's end
                        }
                    }
                    if (!hasValue || value.isEmpty())
                        continue;
                    QString text = cellText(book, type, value, style);
                    if (text.isEmpty())
                        continue;
                    flatten(text);
                    cells.append({column, std::move(text)});
                }
            } else if (token == QXmlStreamReader::EndElement && xml.name() == u"row") {
                if (!cells.isEmpty())
                    lines.add(cells);
                cells.clear();
            }
        }
    });
    return lines.take();
}

QString readWorkbook(const QByteArray &bytes, qint64 capacity, qint64 limit,
                     const std::function<bool(double)> &progress)
{
    Archive archive(bytes, capacity, limit);
    archive.follow(progress);
    const QString workbookPart = QStringLiteral("xl/workbook.xml");
    if (!archive.has(workbookPart))
        refuse(QStringLiteral("Not an Excel workbook: it has no part %1").arg(workbookPart));

    Workbook book;
    QString firstSheetId;
    bool sheetSeen = false;
    readPart(archive, workbookPart, [&](QXmlStreamReader &xml) {
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const auto attributes = xml.attributes();
            if (xml.name() == u"workbookPr") {
                // The flag may be written as a number or as a word; anything else, or no flag,
                // means the 1900 calendar.
                const auto flag = attributes.value(QLatin1String("date1904"));
                book.from1904 = flag == u"1" || flag == u"true";
            } else if (xml.name() == u"sheet" && !sheetSeen) {
                sheetSeen = true;
                // The relationship id is namespaced ("r:id").
                for (const auto &attribute : attributes)
                    if (attribute.name() == u"id")
                        firstSheetId = attribute.value().toString();
            }
        }
    });
    if (firstSheetId.isEmpty())
        refuse(QStringLiteral("The workbook has no worksheet"));

    const QString folder = QStringLiteral("xl/");
    QString sheetPart, sharedPart, stylesPart;
    for (const Relationship &r :
         readRelationships(archive, QStringLiteral("xl/_rels/workbook.xml.rels"))) {
        // The sheet is found by its id, the other two by what their type ends in, since the
        // beginning of the type differs between variants of the format.
        if (r.id == firstSheetId)
            sheetPart = resolve(folder, r.target);
        else if (r.type.endsWith(u"/sharedStrings"))
            sharedPart = resolve(folder, r.target);
        else if (r.type.endsWith(u"/styles"))
            stylesPart = resolve(folder, r.target);
    }
    if (sheetPart.isEmpty())
        refuse(QStringLiteral("The workbook is damaged: its first worksheet is not in it"));

    bool unusualShared = false;
    // Both this part and the styles are optional: without styles numbers show as General, while a
    // cell that refers to a missing shared string is refused.
    if (!sharedPart.isEmpty() && archive.has(sharedPart)) {
        // Held for the whole read, so held to the capacity too.
        const qint64 unpackedBefore = archive.unpacked;
        try {
            PartDevice device(archive, sharedPart);
            PartScanner(device, book, book.sharedStrings, capacity).run();
            device.finish();
        } catch (const Unusual &) {
            archive.unpacked = unpackedBefore;
            // The strings read so far must go, or the second pass would append after them and
            // every index would point to the wrong text.
            book.sharedStrings.clear();
            unusualShared = true;
        }
    }
    if (unusualShared) {
        qint64 held = 0;
        readPart(archive, sharedPart, [&](QXmlStreamReader &xml) {
            while (!xml.atEnd()) {
                if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si") {
                    QString text = readStringItem(xml);
                    held += text.size();
                    if (held > capacity)
                        throw Error(QStringLiteral("Text exceeds memo capacity"));
                    book.sharedStrings.append(std::move(text));
                }
            }
        });
    }
    if (!stylesPart.isEmpty() && archive.has(stylesPart))
        book.styles = readStyles(archive, stylesPart);

    return readSheet(archive, sheetPart, book);
}

} // namespace

bool isCompoundFile(const QByteArray &bytes)
{
    // readWorkbookText asks this first, so that such a file gets advice on how to save it again
    // instead of the message that it is no zip archive.
    return bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

bool isWorkbook(const QString &path, const QByteArray &bytes)
{
    // Either sign is enough: a file named .xlsx with other content is still accepted here and then
    // refused with a cause on reading, and a zip under another name is recognised by its first
    // bytes.
    return path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ||
           bytes.startsWith("PK\x03\x04");
}

QString readWorkbookText(const QString &path, const QByteArray &bytes, qint64 capacity,
                         qint64 unpackLimit, const std::function<bool(double)> &progress)
{
    const auto openError = [&](const QString &cause) {
        return Error(QStringLiteral("Cannot open file \"%1\". %2")
                         .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), cause));
    };
    if (isCompoundFile(bytes))
        throw openError(
            QStringLiteral("The workbook is encrypted, or it is an .xls of the old Excel format; "
                           "save it in Excel as an .xlsx workbook without a password"));
    try {
        // Only a Refusal is given the path. Error for too much text and Cancelled leave this
        // function as they were thrown.
        return readWorkbook(bytes, capacity, unpackLimit, progress);
    } catch (const Refusal &refusal) {
        throw openError(refusal.cause);
    }
}

QString generalNumberText(const QString &value)
{
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    // Text that is no finite number is returned exactly as it came, spaces included.
    if (!ok || !std::isfinite(number))
        return value;
    // Excel keeps 15 significant digits and shows whole numbers below 10^15
    // in full, without a fraction or an exponent.
    if (number == std::trunc(number) && std::fabs(number) < 1e15)
        return QString::number(static_cast<qint64>(number));
    // Fifteen digits hide the noise of binary fractions: 0.30000000000000004 becomes 0.3.
    QString text = QString::number(number, 'g', 15);
    if (text.contains(u'e')) {
        // "1.5e+20" as Excel writes it: "1.5E+20".
        text.replace(u'e', u'E');
    }
    return text;
}

QString dateSerialText(double serial, DateShape shape, bool from1904)
{
    // A serial outside the range is shown as a number, so the result is never empty and cellText
    // does not have to format it again.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) // past 9999/12/31
        return generalNumberText(QString::number(serial, 'g', 17));
    // Rounded to the second first, so 23:59:59.7 becomes the next day's 0:00:00.
    const auto seconds = static_cast<qint64>(std::llround(serial * 86400.0));
    qint64 days = seconds / 86400;
    const qint64 inDay = seconds % 86400;
    QDate date;
    if (from1904) {
        date = QDate(1904, 1, 1).addDays(days);
    } else if (days == 60) {
        // Excel counts 1900 as a leap year, as Lotus 1-2-3 did, and shows
        // that day as 1900/2/29.
        date = QDate();
    } else {
        // Day 1 is 1900/1/1; days after the fictitious 29 February are one off.
        date = QDate(1899, 12, 31).addDays(days > 60 ? days - 1 : days);
    }
    const QString dayText =
        date.isValid()
            ? QStringLiteral("%1/%2/%3").arg(date.year()).arg(date.month()).arg(date.day())
            : QStringLiteral("1900/2/29");
    const QTime time = QTime(0, 0).addSecs(static_cast<int>(inDay));
    switch (shape) {
    case DateShape::Date:
        return dayText;
    case DateShape::DateTime:
        return dayText + u' ' + time.toString(QStringLiteral("h:mm"));
    case DateShape::DateTimeSeconds:
        return dayText + u' ' + time.toString(QStringLiteral("h:mm:ss"));
    // The time shapes drop the whole days, so 1.25 and 0.25 both show as 6:00.
    case DateShape::Time:
        return time.toString(QStringLiteral("h:mm"));
    case DateShape::TimeSeconds:
        return time.toString(QStringLiteral("h:mm:ss"));
    }
    return dayText;
}

} // namespace plat
