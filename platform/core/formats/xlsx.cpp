#include "platform/core/formats/xlsx.h"

#include "platform/core/errors.h"
#include "platform/core/formats/numberformat.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QList>

#include <expat.h>
#include <unzip.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

namespace {

// Why a workbook cannot be read; turned into the open error at the top.
struct Refusal
{
    QString cause;
};

// A workbook has no text beyond what its sheet shows; an error thrown inside
// the reading carries only the cause and gets the path at the top.
[[noreturn]] void refuse(const QString &cause)
{
    throw Refusal{cause};
}

const QString Damaged = QStringLiteral("The workbook is damaged or cut short");

[[noreturn]] void tooLong()
{
    throw Error(QStringLiteral("Text exceeds memo capacity"));
}

// --- The zip archive, read from memory -------------------------------------

struct Memory
{
    const QByteArray *bytes;
    ZPOS64_T at = 0;
};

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
        functions.opaque = &m_memory;
        m_zip = unzOpen2_64("workbook", &functions);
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
        return unzLocateFile(m_zip, name.toUtf8().constData(), 1) == UNZ_OK;
    }

    const qint64 capacity;
    const qint64 limit;
    // Everything unpacked so far, over all parts.
    qint64 unpacked = 0;

    // Tells `progress` from now on how far the read is: the bytes unpacked
    // against what all parts together declare they unpack to.
    void follow(const std::function<bool(double)> &progress)
    {
        m_progress = progress;
        if (!progress)
            return;
        for (int at = unzGoToFirstFile(m_zip); at == UNZ_OK; at = unzGoToNextFile(m_zip)) {
            unz_file_info64 info{};
            if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK)
                m_declared += qint64(std::min<ZPOS64_T>(info.uncompressed_size, ZPOS64_T(limit)));
        }
    }
    // False once the caller has called the read off.
    bool goOn() const
    {
        return !m_progress || m_progress(std::min(
                                  1.0, double(unpacked) / double(std::max<qint64>(1, m_declared))));
    }

private:
    Memory m_memory;
    unzFile m_zip = nullptr;
    std::function<bool(double)> m_progress;
    qint64 m_declared = 0;
};

// --- The XML of a part, read by expat as it unpacks --------------------------

// A name without its namespace prefix: "x:row" is "row". Writers differ in
// their prefixes, and Strict workbooks in their namespaces, never in the
// local names.
inline std::string_view localName(const char *name)
{
    // Asked for every tag and attribute: a sheet's own names ("c", "v",
    // "is") are one or two letters long and without a prefix.
    if (name[0] != '\0' && name[0] != ':') {
        if (name[1] == '\0')
            return std::string_view(name, 1);
        if (name[1] != ':' && name[2] == '\0')
            return std::string_view(name, 2);
    }
    const char *local = name;
    const char *p = name;
    for (; *p; ++p)
        if (*p == ':')
            local = p + 1;
    return std::string_view(local, std::size_t(p - local));
}

// `name` is `word`, compared in line: the tags of a sheet come by millions.
template <std::size_t N> bool is(std::string_view name, const char (&word)[N])
{
    return name.size() == N - 1 && std::memcmp(name.data(), word, N - 1) == 0;
}

// Expat hands namespace declarations over as attributes: they are no
// attributes of the element.
bool isDeclaration(const char *name)
{
    return std::strncmp(name, "xmlns", 5) == 0 && (name[5] == ':' || name[5] == '\0');
}

// The value of the attribute with the local name `name`, or null.
const char *attribute(const char **attributes, std::string_view name)
{
    for (; *attributes; attributes += 2)
        if (!isDeclaration(*attributes) && localName(*attributes) == name)
            return attributes[1];
    return nullptr;
}

QString attributeText(const char **attributes, std::string_view name)
{
    const char *value = attribute(attributes, name);
    return value ? QString::fromUtf8(value) : QString();
}

int attributeNumber(const char **attributes, std::string_view name, int otherwise)
{
    const char *value = attribute(attributes, name);
    if (!value)
        return otherwise;
    int number = 0;
    const char *end = value + std::strlen(value);
    const auto [rest, error] = std::from_chars(value, end, number);
    return error == std::errc() && rest == end ? number : otherwise;
}

// Expat's callbacks for one reader. Expat is C: no exception may pass through
// it, so the first failure is kept, the parse stopped, and the failure thrown
// again once expat has returned.
template <typename Reader> class Expat
{
public:
    Expat(Reader &reader, const QString &part) : m_reader(reader), m_part(part)
    {
        // No namespace processing: the local names decide.
        m_parser = XML_ParserCreate(nullptr);
        if (!m_parser)
            throw std::bad_alloc();
        XML_SetUserData(m_parser, this);
        XML_SetElementHandler(m_parser, start, end);
        XML_SetCharacterDataHandler(m_parser, text);
        // A workbook never has a document type. Refusing one refuses its
        // entities with it, and with them every entity expansion attack.
        XML_SetStartDoctypeDeclHandler(m_parser, doctype);
        XML_SetEntityDeclHandler(m_parser, entity);
        XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }
    ~Expat() { XML_ParserFree(m_parser); }
    Expat(const Expat &) = delete;
    Expat &operator=(const Expat &) = delete;

    XML_Parser parser() const { return m_parser; }
    void rethrow() const
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
    }

private:
    static Expat &self(void *data) { return *static_cast<Expat *>(data); }

    template <typename Call> void guarded(Call &&call)
    {
        if (m_failure)
            return; // expat may call a few more after the stop
        try {
            call();
        } catch (...) {
            fail(std::current_exception());
        }
    }

    void fail(std::exception_ptr failure)
    {
        if (m_failure)
            return;
        m_failure = std::move(failure);
        XML_StopParser(m_parser, XML_FALSE);
    }

    static void XMLCALL start(void *data, const XML_Char *name, const XML_Char **attributes)
    {
        Expat &e = self(data);
        e.guarded([&] { e.m_reader.start(localName(name), attributes); });
    }
    static void XMLCALL end(void *data, const XML_Char *name)
    {
        Expat &e = self(data);
        e.guarded([&] { e.m_reader.end(localName(name)); });
    }
    static void XMLCALL text(void *data, const XML_Char *s, int size)
    {
        Expat &e = self(data);
        e.guarded([&] { e.m_reader.text(s, std::size_t(size)); });
    }
    static void XMLCALL doctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *,
                                int)
    {
        Expat &e = self(data);
        e.fail(std::make_exception_ptr(Refusal{
            QStringLiteral("Not an Excel workbook: %1 declares a document type").arg(e.m_part)}));
    }
    static void XMLCALL entity(void *data, const XML_Char *, int, const XML_Char *, int,
                               const XML_Char *, const XML_Char *, const XML_Char *,
                               const XML_Char *)
    {
        doctype(data, nullptr, nullptr, nullptr, 0);
    }

    Reader &m_reader;
    const QString &m_part;
    XML_Parser m_parser = nullptr;
    std::exception_ptr m_failure;
};

// Reads the part `name` through `reader`, which has start(name, attributes),
// end(name) and text(data, size), given local names. The part unpacks in
// chunks straight into expat's buffer and is never held whole.
template <typename Reader> void readPart(Archive &archive, const QString &name, Reader &reader)
{
    unzFile zip = archive.zip();
    if (unzLocateFile(zip, name.toUtf8().constData(), 1) != UNZ_OK)
        refuse(QStringLiteral("Not an Excel workbook: it has no part %1").arg(name));
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        refuse(Damaged);
    if (info.flag & 1)
        refuse(QStringLiteral("The workbook is encrypted"));
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        refuse(Damaged);
    struct Close
    {
        unzFile zip;
        bool open = true;
        ~Close()
        {
            if (open)
                unzCloseCurrentFile(zip);
        }
    } close{zip};

    Expat<Reader> expat(reader, name);
    XML_Parser parser = expat.parser();
    // Small enough to stay in the processor's cache between the unpacking
    // and the parse.
    constexpr int Chunk = 1 << 16;
    qint64 fed = 0;
    for (;;) {
        void *buffer = XML_GetBuffer(parser, Chunk);
        if (!buffer)
            throw std::bad_alloc();
        const int got = unzReadCurrentFile(zip, buffer, Chunk);
        if (got < 0)
            refuse(Damaged);
        archive.unpacked += got;
        // Checked as each piece unpacks, the shared strings' too, which are
        // read before the sheet and take their share of the time.
        if (!archive.goOn())
            throw Cancelled();
        if (archive.unpacked > archive.limit)
            refuse(QStringLiteral("The workbook unpacks to more than %1 MiB, as a zip bomb does")
                       .arg(archive.limit / (1024 * 1024)));
        fed += got;
        const bool parsed = XML_ParseBuffer(parser, got, got == 0) == XML_STATUS_OK;
        expat.rethrow();
        if (!parsed)
            refuse(QStringLiteral("The workbook is damaged: %1, line %2: %3")
                       .arg(name)
                       .arg(XML_GetCurrentLineNumber(parser))
                       .arg(QString::fromLatin1(XML_ErrorString(XML_GetErrorCode(parser)))));
        // Expat holds a tag, a comment and the like whole until it ends,
        // from where its last event left off: one longer than the capacity
        // is refused before it is held.
        if (fed - qint64(XML_GetCurrentByteIndex(parser)) > archive.capacity)
            tooLong();
        if (got == 0)
            break;
    }
    close.open = false;
    // The checksum is compared here: a part whose bytes were damaged fails.
    if (unzCloseCurrentFile(zip) != UNZ_OK)
        refuse(Damaged);
}

// --- Text -------------------------------------------------------------------

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of the escape "_xHHHH_" at `at`, or -1.
int escapeAt(const std::string &text, std::size_t at)
{
    if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_')
        return -1;
    int unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = hexValue(text[i]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

void appendUtf8(char *&out, char32_t u)
{
    if (u < 0x80) {
        *out++ = char(u);
    } else if (u < 0x800) {
        *out++ = char(0xC0 | (u >> 6));
        *out++ = char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        *out++ = char(0xE0 | (u >> 12));
        *out++ = char(0x80 | ((u >> 6) & 0x3F));
        *out++ = char(0x80 | (u & 0x3F));
    } else {
        *out++ = char(0xF0 | (u >> 18));
        *out++ = char(0x80 | ((u >> 12) & 0x3F));
        *out++ = char(0x80 | ((u >> 6) & 0x3F));
        *out++ = char(0x80 | (u & 0x3F));
    }
}

// Decodes the escapes in `text` from `from` on, in place: Excel writes a
// character XML cannot hold, and an underscore that would read as the start
// of an escape, as "_xHHHH_" in UTF-16 code units. A unit that makes no
// character (half a surrogate pair, or nothing at all) stays as written.
void decodeEscapes(std::string &text, std::size_t from)
{
    std::size_t i = text.find("_x", from);
    if (i == std::string::npos)
        return;
    char *const begin = text.data();
    char *out = begin + i;
    while (i < text.size()) {
        const int unit = text[i] == '_' ? escapeAt(text, i) : -1;
        if (unit > 0 && (unit < 0xD800 || unit > 0xDFFF)) {
            appendUtf8(out, char32_t(unit));
            i += 7;
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const int low = escapeAt(text, i + 7);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out,
                           0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
                i += 14;
                continue;
            }
        }
        *out++ = text[i++];
    }
    text.resize(std::size_t(out - begin));
}

// A cell's text on one line: a line break typed into a cell (Alt+Enter, kept
// as LF, CR LF or CR) would otherwise split one row into two entries.
void flattenBreaks(std::string &text, std::size_t from)
{
    const auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
    auto it = std::find_if(text.begin() + qsizetype(from), text.end(), isBreak);
    if (it == text.end())
        return;
    auto out = it;
    while (it != text.end()) {
        if (*it == '\r' && it + 1 != text.end() && it[1] == '\n')
            ++it;
        *out++ = isBreak(*it) ? ' ' : *it;
        ++it;
    }
    text.erase(out, text.end());
}

std::string_view trimmed(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// True when Excel's General format shows the stored number `value` as it
// stands: a whole number in at most 15 digits, without a leading zero.
bool showsAsStored(std::string_view value)
{
    std::string_view digits = value;
    if (!digits.empty() && digits.front() == '-')
        digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 15 || (digits.front() == '0' && digits.size() > 1) ||
        (digits.front() == '0' && digits.size() != value.size()))
        return false;
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool toNumber(std::string_view text, double &number)
{
    text = trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto [rest, error] =
        std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::general);
    return error == std::errc() && rest == text.data() + text.size() && !text.empty() &&
           std::isfinite(number);
}

// The text of a string item (<si> among the shared strings, <is> in a cell):
// its own <t>, or its rich text runs' <t> one after the other, each decoded.
// A phonetic guide (<rPh>) is not shown in the cell.
struct ItemText
{
    int phonetic = 0;
    bool inText = false;
    std::size_t textFrom = 0;

    void reset()
    {
        phonetic = 0;
        inText = false;
    }
    void start(std::string_view name, const std::string &out)
    {
        if (is(name, "rPh")) {
            ++phonetic;
        } else if (is(name, "t") && phonetic == 0 && !inText) {
            inText = true;
            textFrom = out.size();
        }
    }
    void end(std::string_view name, std::string &out)
    {
        if (inText && is(name, "t")) {
            inText = false;
            decodeEscapes(out, textFrom);
        } else if (is(name, "rPh") && phonetic > 0) {
            --phonetic;
        }
    }
};

// --- The workbook's parts ---------------------------------------------------

struct Relationship
{
    QString id;
    QString type;
    QString target;
};

struct RelationshipsReader
{
    QList<Relationship> relationships;

    void start(std::string_view name, const char **attributes)
    {
        if (is(name, "Relationship"))
            relationships.append({attributeText(attributes, "Id"),
                                  attributeText(attributes, "Type"),
                                  attributeText(attributes, "Target")});
    }
    void end(std::string_view) {}
    void text(const char *, std::size_t) {}
};

// Resolves a relationship's target against the folder of the part that
// owns it ("xl/"); a leading slash starts from the archive's root.
QString resolve(const QString &folder, const QString &target)
{
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.mid(1));
    return QDir::cleanPath(folder + target);
}

struct Sheet
{
    QString name;
    QString state;
    QString relationship;
};

struct WorkbookReader
{
    QList<Sheet> sheets;
    int activeTab = 0;
    bool date1904 = false;
    bool viewSeen = false;

    void start(std::string_view name, const char **attributes)
    {
        if (is(name, "sheet")) {
            // The name as its tab shows it.
            const char *stored = attribute(attributes, "name");
            std::string shown = stored ? stored : "";
            decodeEscapes(shown, 0);
            sheets.append({QString::fromStdString(shown), attributeText(attributes, "state"),
                           attributeText(attributes, "id")});
        } else if (is(name, "workbookView") && !viewSeen) {
            // Excel opens the workbook in its first window.
            viewSeen = true;
            activeTab = attributeNumber(attributes, "activeTab", 0);
        } else if (is(name, "workbookPr")) {
            const char *flag = attribute(attributes, "date1904");
            date1904 = flag && (std::strcmp(flag, "1") == 0 || std::strcmp(flag, "true") == 0);
        }
    }
    void end(std::string_view) {}
    void text(const char *, std::size_t) {}
};

// The number formats of the cell styles, in their order (a cell's "s").
struct StylesReader
{
    QHash<int, QString> codes;
    std::vector<int> styleFormats;
    bool inFormats = false;
    bool inStyles = false;

    void start(std::string_view name, const char **attributes)
    {
        if (is(name, "numFmts")) {
            inFormats = true;
        } else if (is(name, "cellXfs")) {
            inStyles = true;
        } else if (is(name, "numFmt") && inFormats) {
            codes.insert(attributeNumber(attributes, "numFmtId", -1),
                         attributeText(attributes, "formatCode"));
        } else if (is(name, "xf") && inStyles) {
            styleFormats.push_back(attributeNumber(attributes, "numFmtId", 0));
        }
    }
    void end(std::string_view name)
    {
        if (is(name, "numFmts"))
            inFormats = false;
        else if (is(name, "cellXfs"))
            inStyles = false;
    }
    void text(const char *, std::size_t) {}
};

struct Book
{
    // The shared strings, one after the other in UTF-8, and where each ends.
    std::string shared;
    std::vector<std::size_t> sharedEnds;
    // Each cell style's number format, built once; null for General, which
    // shows numbers and text without a format's help.
    std::vector<NumberFormat> formats;
    std::vector<const NumberFormat *> styles;
    bool date1904 = false;

    const NumberFormat *styleFormat(int style) const
    {
        return style >= 0 && std::size_t(style) < styles.size() ? styles[std::size_t(style)]
                                                                : nullptr;
    }
};

void readStyles(Archive &archive, const QString &name, Book &book)
{
    StylesReader reader;
    readPart(archive, name, reader);
    QHash<int, std::size_t> built;
    book.formats.reserve(reader.styleFormats.size());
    std::vector<std::size_t> index;
    for (const int id : reader.styleFormats) {
        auto found = built.constFind(id);
        if (found == built.cend()) {
            const auto code = reader.codes.constFind(id);
            book.formats.push_back(code != reader.codes.cend() ? NumberFormat(*code)
                                                               : NumberFormat::builtIn(id));
            found = built.insert(id, book.formats.size() - 1);
        }
        index.push_back(*found);
    }
    for (const std::size_t i : index)
        book.styles.push_back(book.formats[i].isGeneral() ? nullptr : &book.formats[i]);
}

struct SharedStringsReader
{
    Book &book;
    qint64 capacity;
    bool inItem = false;
    ItemText item;

    void start(std::string_view name, const char **)
    {
        if (inItem)
            item.start(name, book.shared);
        else if (is(name, "si")) {
            inItem = true;
            item.reset();
        }
    }
    void end(std::string_view name)
    {
        if (!inItem)
            return;
        if (is(name, "si") && !item.inText) {
            inItem = false;
            book.sharedEnds.push_back(book.shared.size());
        } else {
            item.end(name, book.shared);
        }
    }
    void text(const char *s, std::size_t size)
    {
        if (!item.inText || !inItem)
            return;
        // Held for the whole read, so held to the capacity too.
        if (qint64(book.shared.size() + size) > capacity)
            tooLong();
        book.shared.append(s, size);
    }
};

// Appends the UTF-8 in [p, end) to `out` as UTF-16; past the end of what
// was written. The UTF-8 is expat's, which is always well formed, or made
// here from it.
char16_t *appendUtf16(char16_t *out, const unsigned char *p, const unsigned char *end)
{
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            *out++ = char16_t(c);
            ++p;
        } else if (c < 0xE0 && end - p >= 2) {
            *out++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c < 0xF0 && end - p >= 3) {
            *out++ = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else if (end - p >= 4) {
            const char32_t u =
                ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            *out++ = char16_t(0xD800 + ((u - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
            p += 4;
        } else {
            *out++ = u'\uFFFD'; // cut short: cannot come from expat
            break;
        }
    }
    return out;
}

// Collects the list's text, held to the capacity as the text import is.
class Lines
{
public:
    explicit Lines(qint64 capacity) : m_capacity(capacity) {}

    struct Piece
    {
        int column;
        std::size_t at;
        std::size_t size;
    };

    // One row: its cells' texts are pieces of `row`, in UTF-8.
    void add(const std::string &row, std::vector<Piece> &pieces)
    {
        const auto byColumn = [](const Piece &a, const Piece &b) { return a.column < b.column; };
        if (!std::is_sorted(pieces.begin(), pieces.end(), byColumn))
            std::stable_sort(pieces.begin(), pieces.end(), byColumn);
        // Counted as the text file of the same list would be, in UTF-8.
        qint64 bytes = m_lines > 0 ? 2 : 0;
        for (const Piece &piece : pieces)
            bytes += qint64(piece.size) + 1;
        m_bytes += bytes - 1;
        if (m_bytes > m_capacity)
            tooLong();
        // A UTF-8 byte never makes more than one UTF-16 unit. The text is
        // grown ahead and cut to its length once, at the end.
        if (m_size + bytes > m_text.size())
            m_text.resize(std::max(m_size + bytes, 2 * m_text.size() + 4096));
        char16_t *const begin = reinterpret_cast<char16_t *>(m_text.data());
        char16_t *out = begin + m_size;
        if (m_lines > 0) {
            *out++ = u'\r';
            *out++ = u'\n';
        }
        bool first = true;
        for (const Piece &piece : pieces) {
            if (!first)
                *out++ = u' ';
            first = false;
            const auto *p = reinterpret_cast<const unsigned char *>(row.data() + piece.at);
            out = appendUtf16(out, p, p + piece.size);
        }
        m_size = out - begin;
        ++m_lines;
    }

    QString take()
    {
        m_text.truncate(m_size);
        m_size = 0;
        return std::move(m_text);
    }

private:
    qint64 m_capacity;
    qint64 m_bytes = 0;
    qsizetype m_lines = 0;
    QString m_text;
    qsizetype m_size = 0;
};

// How a number stored as `value` shows in `format` (General when null).
QByteArray numberText(std::string_view value, const NumberFormat *format, const Book &book)
{
    if (!format && showsAsStored(value))
        return QByteArray(value.data(), qsizetype(value.size()));
    double number = 0;
    if (!toNumber(value, number))
        return QByteArray(value.data(), qsizetype(value.size()));
    return (format ? format->formatNumber(number, book.date1904)
                   : NumberFormat::generalText(number))
        .toUtf8();
}

// A date stored as text (a cell of type "d", "2024-03-05T09:30:00").
QByteArray dateText(std::string_view value, const NumberFormat *format, const Book &book)
{
    const QString stored = QString::fromUtf8(trimmed(value));
    const QDateTime at = QDateTime::fromString(stored, Qt::ISODateWithMs);
    if (!at.isValid())
        return stored.toUtf8();
    const QDate date = at.date();
    const QTime time = at.time();
    if (format) {
        // As Excel counts days: from 1904/1/1, or from 1900/1/1 as day 1 with
        // the 29 February 1900 that never was.
        qint64 days =
            book.date1904 ? QDate(1904, 1, 1).daysTo(date) : QDate(1899, 12, 31).daysTo(date);
        if (!book.date1904 && date >= QDate(1900, 3, 1))
            ++days;
        const double serial = double(days) + time.msecsSinceStartOfDay() / 86400000.0;
        return format->formatNumber(serial, book.date1904).toUtf8();
    }
    QString shown = QStringLiteral("%1/%2/%3").arg(date.year()).arg(date.month()).arg(date.day());
    if (time != QTime(0, 0))
        shown += u' ' +
                 time.toString(time.second() ? QStringLiteral("h:mm:ss") : QStringLiteral("h:mm"));
    return shown.toUtf8();
}

// Reads the sheet's rows into the list's text. A row's cells are collected in
// one reused buffer in UTF-8 as expat hands them over, and each row becomes
// a line at once, so a cell costs no string of its own.
class SheetReader
{
public:
    SheetReader(const Book &book, qint64 capacity)
        : m_book(book), m_capacity(capacity), m_lines(capacity)
    {
    }

    QString take() { return m_lines.take(); }

    void start(std::string_view name, const char **attributes)
    {
        ++m_depth;
        if (!m_inCell) {
            if (is(name, "c") && m_inRow)
                startCell(attributes);
            else if (is(name, "row") && m_inSheetData)
                startRow();
            else if (is(name, "sheetData"))
                m_inSheetData = true;
            return;
        }
        if (m_depth == m_cellDepth + 1) {
            // A cell's value, or its inline string; a formula and the like
            // are not shown.
            if (is(name, "v")) {
                m_inValue = m_hasValue = true;
            } else if (is(name, "is")) {
                m_inItem = m_hasValue = true;
                m_item.reset();
            }
        } else if (m_inItem) {
            m_item.start(name, m_row);
        }
    }

    void end(std::string_view name)
    {
        if (m_inCell) {
            if (m_depth == m_cellDepth) {
                endCell();
            } else if (m_depth == m_cellDepth + 1) {
                m_inValue = m_inItem = false;
            } else if (m_inItem) {
                m_item.end(name, m_row);
            }
        } else if (is(name, "row") && m_inRow) {
            endRow();
        } else if (is(name, "sheetData")) {
            m_inSheetData = false;
        }
        --m_depth;
    }

    void text(const char *s, std::size_t size)
    {
        if (!m_inValue && !(m_inItem && m_item.inText))
            return;
        if (m_row.size() + size > std::size_t(m_capacity))
            tooLong();
        m_row.append(s, size);
    }

private:
    enum class Type { Number, Shared, Inline, String, Boolean, Error, Date };

    void startRow()
    {
        m_inRow = true;
        m_row.clear();
        m_pieces.clear();
        m_lastColumn = 0;
    }

    void endRow()
    {
        m_inRow = false;
        if (!m_pieces.empty())
            m_lines.add(m_row, m_pieces);
    }

    void startCell(const char **attributes)
    {
        m_inCell = true;
        m_cellDepth = m_depth;
        m_cellFrom = m_row.size();
        m_hasValue = m_inValue = m_inItem = false;
        m_type = Type::Number;
        m_style = -1;
        int column = 0;
        for (; *attributes; attributes += 2) {
            const std::string_view name = localName(attributes[0]);
            const char *value = attributes[1];
            if (name.size() != 1 || (attributes[0][1] != '\0' && isDeclaration(attributes[0])))
                continue;
            if (name[0] == 'r') {
                // A cell may carry `r` more than once (another namespace's
                // attribute of the same local name): the last one counts.
                column = 0;
                for (; *value; ++value) {
                    const char c = *value;
                    if (c >= 'A' && c <= 'Z')
                        column = column * 26 + (c - 'A' + 1);
                    else if (c >= 'a' && c <= 'z')
                        column = column * 26 + (c - 'a' + 1);
                    else
                        break;
                    if (column > (1 << 24))
                        break;
                }
            } else if (name[0] == 't') {
                m_type = typeOf(value);
            } else if (name[0] == 's') {
                int style = 0;
                const char *end = value + std::strlen(value);
                const auto [rest, error] = std::from_chars(value, end, style);
                m_style = error == std::errc() && rest == end ? style : -1;
            }
        }
        m_column = column > 0 ? column : m_lastColumn + 1;
        m_lastColumn = m_column;
    }

    static Type typeOf(std::string_view type)
    {
        if (is(type, "s"))
            return Type::Shared;
        if (is(type, "inlineStr"))
            return Type::Inline;
        if (is(type, "str"))
            return Type::String;
        if (is(type, "b"))
            return Type::Boolean;
        if (is(type, "e"))
            return Type::Error;
        if (is(type, "d"))
            return Type::Date;
        return Type::Number;
    }

    void replaceCell(const QByteArray &shown)
    {
        m_row.resize(m_cellFrom);
        m_row.append(shown.constData(), std::size_t(shown.size()));
    }

    void endCell()
    {
        m_inCell = m_inValue = m_inItem = false;
        const std::size_t from = m_cellFrom;
        if (!m_hasValue || m_row.size() == from) {
            m_row.resize(from);
            return;
        }
        const std::string_view value(m_row.data() + from, m_row.size() - from);
        const NumberFormat *format = m_book.styleFormat(m_style);
        switch (m_type) {
        case Type::Number:
            if (format || !showsAsStored(value))
                replaceCell(numberText(value, format, m_book));
            break;
        case Type::Shared: {
            const std::string_view digits = trimmed(value);
            std::size_t index = 0;
            const auto [rest, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), index);
            if (error != std::errc() || rest != digits.data() + digits.size() || digits.empty() ||
                index >= m_book.sharedEnds.size())
                refuse(QStringLiteral(
                    "The workbook is damaged: a cell refers to a missing shared string"));
            const std::size_t begin = index == 0 ? 0 : m_book.sharedEnds[index - 1];
            m_row.resize(from);
            m_row.append(m_book.shared, begin, m_book.sharedEnds[index] - begin);
            if (format)
                formatText(*format);
            break;
        }
        case Type::String:
            decodeEscapes(m_row, from);
            [[fallthrough]];
        case Type::Inline:
            if (format)
                formatText(*format);
            break;
        case Type::Boolean:
            replaceCell(trimmed(value) == "1" ? QByteArrayLiteral("TRUE")
                                              : QByteArrayLiteral("FALSE"));
            break;
        case Type::Error:
            break;
        case Type::Date:
            replaceCell(dateText(value, format, m_book));
            break;
        }
        flattenBreaks(m_row, from);
        if (m_row.size() > from)
            m_pieces.push_back({m_column, from, m_row.size() - from});
    }

    void formatText(const NumberFormat &format)
    {
        const QString text =
            QString::fromUtf8(m_row.data() + m_cellFrom, qsizetype(m_row.size() - m_cellFrom));
        replaceCell(format.formatText(text).toUtf8());
    }

    const Book &m_book;
    qint64 m_capacity;
    Lines m_lines;

    int m_depth = 0;
    bool m_inSheetData = false;
    bool m_inRow = false;
    std::string m_row;
    std::vector<Lines::Piece> m_pieces;
    int m_lastColumn = 0;

    bool m_inCell = false;
    int m_cellDepth = 0;
    std::size_t m_cellFrom = 0;
    Type m_type = Type::Number;
    int m_style = -1;
    int m_column = 0;
    bool m_hasValue = false;
    bool m_inValue = false;
    bool m_inItem = false;
    ItemText m_item;
};

bool isVisible(const Sheet &sheet)
{
    return sheet.state != u"hidden" && sheet.state != u"veryHidden";
}

WorkbookText readWorkbook(const QByteArray &bytes, qint64 capacity, qint64 limit,
                          const std::function<bool(double)> &progress)
{
    Archive archive(bytes, capacity, limit);
    archive.follow(progress);
    const QString workbookPart = QStringLiteral("xl/workbook.xml");
    if (!archive.has(workbookPart))
        refuse(QStringLiteral("Not an Excel workbook: it has no part %1").arg(workbookPart));

    WorkbookReader workbook;
    readPart(archive, workbookPart, workbook);
    if (workbook.sheets.isEmpty())
        refuse(QStringLiteral("The workbook has no worksheet"));

    RelationshipsReader relationships;
    readPart(archive, QStringLiteral("xl/_rels/workbook.xml.rels"), relationships);
    const auto relationshipOf = [&](const Sheet &sheet) -> const Relationship * {
        for (const Relationship &r : relationships.relationships)
            if (r.id == sheet.relationship)
                return &r;
        return nullptr;
    };
    // The sheet Excel opens on: the active tab, unless it is hidden, and
    // otherwise the first sheet the user can see. A chart sheet has no
    // cells, so only worksheets are taken.
    const auto opensOn = [&](const Sheet &sheet) {
        const Relationship *r = relationshipOf(sheet);
        return isVisible(sheet) && (!r || r->type.endsWith(u"/worksheet"));
    };
    qsizetype chosen = -1;
    if (workbook.activeTab >= 0 && workbook.activeTab < workbook.sheets.size() &&
        opensOn(workbook.sheets[workbook.activeTab]))
        chosen = workbook.activeTab;
    for (qsizetype i = 0; chosen < 0 && i < workbook.sheets.size(); ++i)
        if (opensOn(workbook.sheets[i]))
            chosen = i;
    if (chosen < 0)
        refuse(
            QStringLiteral("The workbook has no visible worksheet: every sheet in it is hidden"));
    const Sheet &sheet = workbook.sheets[chosen];

    const QString folder = QStringLiteral("xl/");
    const Relationship *sheetRelationship = relationshipOf(sheet);
    const QString sheetPart =
        sheetRelationship ? resolve(folder, sheetRelationship->target) : QString();
    if (sheetPart.isEmpty() || !archive.has(sheetPart))
        refuse(QStringLiteral("The workbook is damaged: its worksheet \"%1\" is not in it")
                   .arg(sheet.name));

    Book book;
    book.date1904 = workbook.date1904;
    for (const Relationship &r : relationships.relationships) {
        const QString part = resolve(folder, r.target);
        if (r.type.endsWith(u"/sharedStrings") && archive.has(part)) {
            SharedStringsReader reader{book, capacity, false, {}};
            readPart(archive, part, reader);
        } else if (r.type.endsWith(u"/styles") && archive.has(part)) {
            readStyles(archive, part, book);
        }
    }

    SheetReader reader(book, capacity);
    readPart(archive, sheetPart, reader);
    return {reader.take(), sheet.name};
}

} // namespace

bool isCompoundFile(const QByteArray &bytes)
{
    return bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

bool isWorkbook(const QString &path, const QByteArray &bytes)
{
    return path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ||
           bytes.startsWith("PK\x03\x04");
}

WorkbookText readWorkbookText(const QString &path, const QByteArray &bytes, qint64 capacity,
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
        return readWorkbook(bytes, capacity, unpackLimit, progress);
    } catch (const Refusal &refusal) {
        throw openError(refusal.cause);
    }
}

QString generalNumberText(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    const Book book;
    return QString::fromUtf8(
        numberText(std::string_view(utf8.constData(), std::size_t(utf8.size())), nullptr, book));
}

QString decodeEscapes(const QString &stored)
{
    std::string text = stored.toStdString();
    decodeEscapes(text, 0);
    return QString::fromStdString(text);
}

} // namespace plat
