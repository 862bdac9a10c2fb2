/*
 * Turns the first worksheet of an .xlsx workbook, held in memory, into plain text with one line
 * per row and the row's cells joined by spaces. Archive opens the zip through callbacks over the
 * byte array, PartDevice unpacks one part at a time as a stream, and readPart runs an XML callback
 * over that stream. readWorkbook takes the parts in a fixed order, workbook, relationships, shared
 * strings, styles, sheet, because each step needs what the earlier ones found. The number and date
 * functions at the end then give each value the text Excel would show. Two ceilings hold
 * throughout: a capacity for text and a limit on the bytes unpacked over all parts.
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

namespace plat {

namespace {

// Why a workbook cannot be read; turned into the open error at the top.
struct Refusal
{
    // Becomes the second sentence of the message, after the path, so it is worded as a sentence
    // without its full stop.
    QString cause;
};

// A workbook has no text beyond what its sheet shows; an error thrown inside
// the reading carries only the cause and gets the path at the top.
[[noreturn]] void refuse(const QString &cause)
{
    // Only readWorkbookText catches a Refusal. An Error thrown during the reading passes that
    // catch untouched and so carries no path.
    throw Refusal{cause};
}

const QString Damaged = QStringLiteral("The workbook is damaged or cut short");

// --- The zip archive, read from memory -------------------------------------

struct Memory
{
    // Not owned: the byte array must outlive the Archive that reads it.
    const QByteArray *bytes;
    ZPOS64_T at = 0;
};

// The stream handle given back is the Memory passed in as opaque, so there is one read position
// per archive and nothing is allocated.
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
    // A read near the end is cut short rather than failed: with 10 bytes, position 8 and size 4 it
    // copies 2, and the next read copies 0.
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
    return static_cast<Memory *>(stream)->at;
}

long ZCALLBACK memSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto *memory = static_cast<Memory *>(stream);
    const auto total = static_cast<ZPOS64_T>(memory->bytes->size());
    ZPOS64_T base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = memory->at;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = total;
    // minizip seeks backwards from the end with a wrapped-around offset.
    const ZPOS64_T target = base + offset;
    // The sum is unsigned and wraps: offset 2^64 - 22 from the end of 1000 bytes lands on 978. A
    // seek to before the start wraps to a huge number, so this one test catches both directions.
    // The end itself is a valid position, and a refused seek leaves the old one in place.
    if (target > total)
        return -1;
    memory->at = target;
    return 0;
}

// Nothing to release, as the Memory is a member of the Archive.
int ZCALLBACK memClose(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK memError(voidpf, voidpf)
{
    return 0;
}

// Owns the minizip handle and the running count of unpacked bytes that its parts share. The handle
// has a single current entry, so parts are read one after the other, never interleaved.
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
        // minizip keeps this address for as long as the handle is open, which is why an Archive
        // must not be copied.
        functions.opaque = &m_memory;
        // The name is only a placeholder, since memOpen ignores it and works from opaque.
        m_zip = unzOpen2_64("workbook", &functions);
        // Throwing here skips the destructor, which is fine because there is no handle to close.
        // The first two bytes choose the message: a file that starts like a zip is called damaged,
        // any other is called no zip at all.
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
        // The 1 asks for a case-sensitive match. A successful lookup also makes that entry the
        // handle's current one.
        return unzLocateFile(m_zip, name.toUtf8().constData(), 1) == UNZ_OK;
    }

    // Bounds the list's text in UTF-8 bytes, the shared strings in UTF-16 units, and a single
    // unbroken run of XML in bytes.
    const qint64 capacity;
    // Bounds the unpacked bytes of all parts together.
    const qint64 limit;
    // Everything unpacked so far, over all parts.
    qint64 unpacked = 0;

private:
    Memory m_memory;
    unzFile m_zip = nullptr;
};

// One part of the archive as a device the XML reader pulls from, so the XML
// is parsed as it unpacks and never held whole.
class PartDevice : public QIODevice
{
public:
    PartDevice(Archive &archive, const QString &name) : m_archive(archive)
    {
        // The steps build on each other: locating selects the entry, the info call describes the
        // selected entry, and opening starts unpacking it.
        if (unzLocateFile(archive.zip(), name.toUtf8().constData(), 1) != UNZ_OK)
            refuse(QStringLiteral("Not an Excel workbook: it has no part %1").arg(name));
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(archive.zip(), &info, nullptr, 0, nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            refuse(Damaged);
        // Bit 0 of a zip entry's flags marks it as encrypted. Testing it before the entry is
        // opened gives the user that cause instead of a report of damage.
        if (info.flag & 1)
            refuse(QStringLiteral("The workbook is encrypted"));
        if (unzOpenCurrentFile(archive.zip()) != UNZ_OK)
            refuse(Damaged);
        open(QIODevice::ReadOnly);
    }
    ~PartDevice() override
    {
        // Closes the entry when an exception left the reading before finish() could.
        if (m_open)
            unzCloseCurrentFile(m_archive.zip());
    }

    // Tells Qt that the device has no size and cannot seek, since unpacking only runs forward.
    bool isSequential() const override { return true; }

    // Called when the XML has been read through: the rest of the part must
    // unpack cleanly too, or the part was damaged.
    void finish()
    {
        char rest[4096];
        // Unpacking to the very end matters: minizip compares the checksum on closing only if the
        // whole entry was read. These bytes count towards the limits as well.
        while (readData(rest, sizeof rest) > 0) {
        }
        checkFailure();
        // Cleared before the close, so that the destructor does not close the entry a second time
        // when the checksum is refused.
        m_open = false;
        if (unzCloseCurrentFile(m_archive.zip()) != UNZ_OK)
            refuse(Damaged);
    }

    // Why reading stopped short, when it did.
    void checkFailure() const
    {
        if (m_overLimit)
            refuse(QStringLiteral("The workbook unpacks to more than %1 MiB, as a zip bomb does")
                       .arg(m_archive.limit / (1024 * 1024)));
        // An Error and not a Refusal, so the message reaches the caller as it stands, the same one
        // that Lines gives.
        if (m_tooLong)
            throw Error(QStringLiteral("Text exceeds memo capacity"));
        if (m_broken)
            refuse(Damaged);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Once a limit or a fault has stopped the reading, it stays stopped, and checkFailure()
        // can still tell why.
        if (m_overLimit || m_tooLong || m_broken || !m_open)
            return -1;
        qint64 got = 0;
        while (got < maxSize) {
            // minizip takes an unsigned count and returns an int; pieces of at most 1 MiB fit
            // both, whatever maxSize is.
            const auto want = static_cast<unsigned>(std::min<qint64>(maxSize - got, 1 << 20));
            const int n = unzReadCurrentFile(m_archive.zip(), data + got, want);
            if (n < 0) {
                m_broken = true;
                // Bytes unpacked before the fault are still handed over; the call after this one
                // returns -1.
                return got > 0 ? got : -1;
            }
            if (n == 0)
                break;
            // The XML reader holds a whole text or tag until it ends: one
            // longer than the capacity is refused before it is held.
            const char *chunk = data + got;
            // Scans back from the end of the chunk to the last angle bracket. For "ab<cd" it stops
            // at i = 3 and the run is 2; if "efg" follows, with no bracket in it, the run grows to
            // 5. The run is measured at the end of each chunk.
            qsizetype i = n;
            while (i > 0 && chunk[i - 1] != '<' && chunk[i - 1] != '>')
                --i;
            m_run = i > 0 ? n - i : m_run + n;
            got += n;
            // Added to the archive's total and not to one of this device's own, so many small
            // parts reach the limit just as one large part does.
            m_archive.unpacked += n;
            if (m_archive.unpacked > m_archive.limit) {
                m_overLimit = true;
                return -1;
            }
            if (m_run > m_archive.capacity) {
                m_tooLong = true;
                return -1;
            }
        }
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    Archive &m_archive;
    qint64 m_run = 0; // bytes since the last '<' or '>'
    // Whether the zip entry is open, which is separate from the open state QIODevice keeps.
    bool m_open = true;
    bool m_overLimit = false;
    bool m_tooLong = false;
    bool m_broken = false;
};

// Reads one part with `read`, which is given the XML reader; damage in the
// XML or in the zip is refused with its cause.
template <typename Read> void readPart(Archive &archive, const QString &name, Read &&read)
{
    // Declared before the reader that pulls from it, so it is destroyed after it. If `read`
    // throws, the destructor closes the entry.
    PartDevice device(archive, name);
    QXmlStreamReader xml(&device);
    read(xml);
    // Asked before the XML error: when the device stops short, the reader sees only a document
    // that ends too early, and that message would hide the real cause.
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
    // Entry names in the zip have no leading slash, so it is dropped. "/xl/styles.xml" gives
    // "xl/styles.xml", and "worksheets/sheet1.xml" in "xl/" gives "xl/worksheets/sheet1.xml".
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
    // Expects the reader on the item's start tag and leaves it on the matching end tag, which both
    // callers rely on to carry on from there.
    QString text;
    int phonetic = 0;
    // Copied into a string, because the view that name() returns does not survive the next
    // readNext().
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
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        // Letters in quotes are literal text, so the "d" in "days" does not make a date.
        if (quoted) {
            quoted = c != u'"';
            continue;
        }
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
    // "yyyy/m/d h:mm" sets date at the "y" and time at the "h", and the last "m" changes nothing:
    // DateTime. In "h:mm:ss" the "m" comes after the "h" and is taken for minutes, so date stays
    // false: TimeSeconds.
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
    // Every id not listed above, 0 among them, shows the plain number.
    return Shown::General;
}

// For each cell style (the cell's "s"), what a number in it shows as.
QList<Shown> readStyles(Archive &archive, const QString &name)
{
    // Filled from the numFmt elements, which the format places ahead of cellXfs, so a code is
    // known by the time a style refers to it.
    QHash<int, QString> codes;
    QList<Shown> styles;
    readPart(archive, name, [&](QXmlStreamReader &xml) {
        // Other lists in this part hold xf elements too. Counting only those inside cellXfs keeps
        // the position in `styles` equal to the number in a cell's "s".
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
                    // A format written out in the workbook wins over the built-in meaning of the
                    // same id.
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
    // Letters are digits in base 26 counting from 1: for "AB7", A gives 1, B gives 1 * 26 + 2 =
    // 28, and the 7 ends the loop.
    int column = 0;
    for (const QChar c : reference) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            column = column * 26 + (u - u'A' + 1);
        else if (u >= u'a' && u <= u'z')
            column = column * 26 + (u - u'a' + 1);
        else
            break;
        // Keeps a long run of letters from overflowing: one step from at most 2^24 stays below
        // 2^29, well within an int.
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
    // The pair goes first, so that it becomes one space and not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
}

struct Cell
{
    int column;
    QString text;
};

// What cellText needs besides the cell itself. It must be complete before the sheet is read, since
// cells are turned into text as they stream past.
struct Workbook
{
    QStringList sharedStrings;
    QList<Shown> styles;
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
    // Empty means "not a date", and cellText then shows the value as a number.
    return {};
}

// The text of a cell of type `type` whose value is `value`, in style `style`.
QString cellText(const Workbook &book, QStringView type, const QString &value, int style)
{
    // The value is a position in the shared list, counted from 0: "3" is the fourth string.
    if (type == u"s") {
        bool ok = false;
        const qsizetype index = value.toLongLong(&ok);
        if (!ok || index < 0 || index >= book.sharedStrings.size())
            refuse(QStringLiteral(
                "The workbook is damaged: a cell refers to a missing shared string"));
        return book.sharedStrings[index];
    }
    if (type == u"str" || type == u"inlineStr" || type == u"e")
        return value;
    if (type == u"b")
        return value.trimmed() == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    if (type == u"d") {
        const QDateTime at = QDateTime::fromString(value.trimmed(), Qt::ISODateWithMs);
        if (!at.isValid())
            return value;
        const QTime time = at.time();
        // Midnight is taken as a date without a time: "2024-03-05T00:00:00" shows as 2024/3/5,
        // "2024-03-05T14:07:00" as 2024/3/5 14:07.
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
    // Style -1, a style beyond the list, or a value that does not parse all end at the plain
    // number below.
    if (shown != Shown::General) {
        bool ok = false;
        const double serial = value.trimmed().toDouble(&ok);
        if (ok) {
            const QString date = dateText(serial, shown, book.from1904);
            if (!date.isEmpty())
                return date;
        }
    }
    return generalNumberText(value);
}

// Collects the list's text, held to the capacity as the text import is.
class Lines
{
public:
    explicit Lines(qint64 capacity) : m_capacity(capacity) {}

    void add(QList<Cell> &cells)
    {
        // Sorts the caller's list in place. Being stable, it keeps cells that claim the same
        // column in file order.
        std::stable_sort(cells.begin(), cells.end(),
                         [](const Cell &a, const Cell &b) { return a.column < b.column; });
        bool first = true;
        // The break goes in front of each line but the first, so the text does not end in one.
        // Cells are joined by one space whatever lies between them: A and C filled with B empty
        // still gives "a c".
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

    QString take() { return std::move(m_text); }

private:
    void append(const QString &text)
    {
        // Counted as the text file of the same list would be, in UTF-8.
        m_bytes += text.size();
        // Each UTF-16 unit has been counted once above. U+0080 to U+07FF adds 1, making 2 bytes;
        // higher characters add 2, making 3; each half of a surrogate pair adds 1, so the pair
        // makes 4.
        for (const QChar c : text)
            if (c.unicode() >= 0x80)
                m_bytes += c.unicode() >= 0x800 && !c.isSurrogate() ? 2 : 1;
        // Checked before the text grows. A list of exactly the capacity still fits.
        if (m_bytes > m_capacity)
            throw Error(QStringLiteral("Text exceeds memo capacity"));
        m_text += text;
    }

    qint64 m_capacity;
    qint64 m_bytes = 0;
    qsizetype m_lines = 0;
    QString m_text;
};

QString readSheet(Archive &archive, const QString &name, const Workbook &book)
{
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
                    // A cell without a reference follows the one before it: after column 2 it is
                    // 3, and the first in a row is 1.
                    const int column = reference.isEmpty() ? lastColumn + 1 : columnOf(reference);
                    lastColumn = column;
                    QString value;
                    bool hasValue = false;
                    // The children are each consumed whole, so the first end tag this loop meets
                    // is the cell's own.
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
                                // Without the skip, the end tag of the formula would be taken for
                                // the end of the cell, and the value after it would be lost.
                                xml.skipCurrentElement(); // a formula and the like
                            }
                        } else if (inner == QXmlStreamReader::EndElement) {
                            break; // the cell's end
                        }
                    }
                    // Leaving empty cells out avoids doubled spaces. lastColumn has already moved
                    // on, so a following cell without a reference still gets the right column.
                    if (!hasValue || value.isEmpty())
                        continue;
                    QString text = cellText(book, type, value, style);
                    if (text.isEmpty())
                        continue;
                    flatten(text);
                    cells.append({column, std::move(text)});
                }
            } else if (token == QXmlStreamReader::EndElement && xml.name() == u"row") {
                // A row with nothing to show adds no line, so the list has no blank entries.
                if (!cells.isEmpty())
                    lines.add(cells);
                cells.clear();
            }
        }
    });
    return lines.take();
}

QString readWorkbook(const QByteArray &bytes, qint64 capacity, qint64 limit)
{
    Archive archive(bytes, capacity, limit);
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
                const auto flag = attributes.value(QLatin1String("date1904"));
                book.from1904 = flag == u"1" || flag == u"true";
            } else if (xml.name() == u"sheet" && !sheetSeen) {
                // Set even if the sheet turns out to have no id, so a later sheet does not quietly
                // take the place of the first.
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
        // Matched by id, as a workbook can have many worksheet relationships of the same type. The
        // other two parts are told by the end of their type, because what comes before it differs
        // between the variants of the format.
        if (r.id == firstSheetId)
            sheetPart = resolve(folder, r.target);
        else if (r.type.endsWith(u"/sharedStrings"))
            sharedPart = resolve(folder, r.target);
        else if (r.type.endsWith(u"/styles"))
            stylesPart = resolve(folder, r.target);
    }
    if (sheetPart.isEmpty())
        refuse(QStringLiteral("The workbook is damaged: its first worksheet is not in it"));

    // The part is optional. Without it the list stays empty, and a cell that refers to a shared
    // string is refused.
    if (!sharedPart.isEmpty() && archive.has(sharedPart)) {
        // Held for the whole read, so held to the capacity too.
        qint64 held = 0;
        readPart(archive, sharedPart, [&](QXmlStreamReader &xml) {
            while (!xml.atEnd()) {
                if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si") {
                    QString text = readStringItem(xml);
                    held += text.size();
                    if (held > capacity)
                        throw Error(QStringLiteral("Text exceeds memo capacity"));
                    // Empty strings are kept too, or every index after them would point at the
                    // wrong text.
                    book.sharedStrings.append(std::move(text));
                }
            }
        });
    }
    // Without styles every number shows as General, dates included.
    if (!stylesPart.isEmpty() && archive.has(stylesPart))
        book.styles = readStyles(archive, stylesPart);

    return readSheet(archive, sheetPart, book);
}

} // namespace

bool isCompoundFile(const QByteArray &bytes)
{
    // Excel puts a password-protected .xlsx in the same container that the old .xls uses. The
    // signature cannot tell them apart, so the message in readWorkbookText names both.
    return bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

bool isWorkbook(const QString &path, const QByteArray &bytes)
{
    // Either sign is enough: a zip under another name is read, and an .xlsx name over other
    // content goes to the reader, which reports why it cannot be opened.
    return path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ||
           bytes.startsWith("PK\x03\x04");
}

QString readWorkbookText(const QString &path, const QByteArray &bytes, qint64 capacity,
                         qint64 unpackLimit)
{
    const auto openError = [&](const QString &cause) {
        return Error(QStringLiteral("Cannot open file \"%1\". %2")
                         .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), cause));
    };
    // Tested before the zip is tried, which would only report that the file is no zip archive.
    if (isCompoundFile(bytes))
        throw openError(
            QStringLiteral("The workbook is encrypted, or it is an .xls of the old Excel format; "
                           "save it in Excel as an .xlsx workbook without a password"));
    try {
        return readWorkbook(bytes, capacity, unpackLimit);
    } catch (const Refusal &refusal) {
        throw openError(refusal.cause);
    }
}

QString generalNumberText(const QString &value)
{
    // Text that is no finite number comes back exactly as it was, spaces included.
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return value;
    // Excel keeps 15 significant digits and shows whole numbers below 10^15
    // in full, without a fraction or an exponent.
    if (number == std::trunc(number) && std::fabs(number) < 1e15)
        return QString::number(static_cast<qint64>(number));
    // Fifteen digits hide binary rounding: 0.30000000000000004 becomes 0.3. The whole number 10^15
    // misses the branch above and comes out as 1E+15.
    QString text = QString::number(number, 'g', 15);
    if (text.contains(u'e')) {
        // "1.5e+20" as Excel writes it: "1.5E+20".
        text.replace(u'e', u'E');
    }
    return text;
}

QString dateSerialText(double serial, DateShape shape, bool from1904)
{
    // A serial outside the calendar is shown as a number, passed on with 17 digits so that no
    // precision is lost before generalNumberText rounds it.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) // past 9999/12/31
        return generalNumberText(QString::number(serial, 'g', 17));
    // Rounded to the second first, so 23:59:59.7 becomes the next day's 0:00:00.
    const auto seconds = static_cast<qint64>(std::llround(serial * 86400.0));
    // Whole seconds split exactly: 45000.5 is day 45000 and 43200 seconds, shown as 2023/3/15
    // 12:00 in the 1900 system. The serial is not negative here, so the remainder lies between 0
    // and 86399.
    qint64 days = seconds / 86400;
    const qint64 inDay = seconds % 86400;
    QDate date;
    if (from1904) {
        // Day 0 is the first of January itself here, and there is no fictitious day to step over.
        date = QDate(1904, 1, 1).addDays(days);
    } else if (days == 60) {
        // Excel counts 1900 as a leap year, as Lotus 1-2-3 did, and shows
        // that day as 1900/2/29.
        date = QDate();
    } else {
        // Day 1 is 1900/1/1; days after the fictitious 29 February are one off.
        date = QDate(1899, 12, 31).addDays(days > 60 ? days - 1 : days);
    }
    // Day 60 is the one case that leaves the date invalid. Around it, 59 gives 1900/2/28 and 61,
    // less one, gives 1900/3/1.
    const QString dayText =
        date.isValid()
            ? QStringLiteral("%1/%2/%3").arg(date.year()).arg(date.month()).arg(date.day())
            : QStringLiteral("1900/2/29");
    const QTime time = QTime(0, 0).addSecs(static_cast<int>(inDay));
    switch (shape) {
    case DateShape::Date:
        return dayText;
    // Seconds are dropped, not rounded, so 12:34:56 shows as 12:34.
    case DateShape::DateTime:
        return dayText + u' ' + time.toString(QStringLiteral("h:mm"));
    case DateShape::DateTimeSeconds:
        return dayText + u' ' + time.toString(QStringLiteral("h:mm:ss"));
    // The whole days are ignored: 1.5 shows as 12:00.
    case DateShape::Time:
        return time.toString(QStringLiteral("h:mm"));
    case DateShape::TimeSeconds:
        return time.toString(QStringLiteral("h:mm:ss"));
    }
    return dayText;
}

} // namespace plat
