/*
 * Reads the workbook's relationships, sheet list, cell styles and shared strings from their XML.
 * The read functions each build a small reader struct and pass it to readPart, which drives its
 * start, end and text; the reader charges what it keeps through archive.hold. Styles and shared
 * strings go into one Book, where cells later find them by index, so their order in the file must
 * be kept and both must be read before the sheet is.
 */
#include "platform/core/formats/xlsxparts.h"

#include "platform/core/formats/xlsxtext.h"

#include <QDir>
#include <QHash>

namespace plat::xlsx {

namespace {

// What an item costs to hold beyond its text, a little more than its
// structure and the container's share.
constexpr qint64 ItemCost = 64;

// A kept text, in UTF-16.
qint64 costOf(const QString &text)
{
    return 2 * qint64(text.size());
}

// A number format parsed: a token or so for each character of its code.
constexpr qint64 FormatCostPerCharacter = 96;

struct RelationshipsReader
{
    Archive &archive;
    const QString &part;
    QList<Relationship> relationships;

    void start(std::string_view name, const char **attributes)
    {
        if (!is(name, "Relationship"))
            return;
        // Tested before the append, so in an archive of 12 parts the 13th relationship is refused
        // and the list never passes 12.
        if (relationships.size() >= archive.parts())
            refuse(QStringLiteral("The workbook is damaged: %1 lists more relationships than the "
                                  "workbook has parts")
                       .arg(part));
        Relationship r{attributeText(attributes, "Id"), attributeText(attributes, "Type"),
                       attributeText(attributes, "Target")};
        archive.hold(ItemCost + costOf(r.id) + costOf(r.type) + costOf(r.target), part);
        relationships.append(std::move(r));
    }
    void end(std::string_view) {}
    void text(const char *, std::size_t) {}
};

struct WorkbookReader
{
    Archive &archive;
    const QString &part;
    WorkbookInfo info;
    bool viewSeen = false;

    void start(std::string_view name, const char **attributes)
    {
        if (is(name, "sheet")) {
            if (info.sheets.size() >= archive.parts())
                refuse(
                    QStringLiteral(
                        "The workbook is damaged: %1 lists more sheets than the workbook has parts")
                        .arg(part));
            // The name as its tab shows it.
            const char *stored = attribute(attributes, "name");
            std::string shown = stored ? stored : "";
            // Decoding works on UTF-8 in a std::string, so it comes before the conversion to
            // QString. A sheet without a name gets an empty one.
            decodeEscapes(shown, 0);
            Sheet sheet{QString::fromStdString(shown), attributeText(attributes, "state"),
                        attributeText(attributes, "id")};
            archive.hold(ItemCost + costOf(sheet.name) + costOf(sheet.state) +
                             costOf(sheet.relationship),
                         part);
            info.sheets.append(std::move(sheet));
        } else if (is(name, "workbookView") && !viewSeen) {
            // Excel opens the workbook in its first window.
            viewSeen = true;
            info.activeTab = attributeNumber(attributes, "activeTab", 0);
        } else if (is(name, "workbookPr")) {
            const char *flag = attribute(attributes, "date1904");
            // Both XML spellings of true are taken; a missing flag or other text means the 1900
            // calendar.
            info.date1904 = flag && (std::strcmp(flag, "1") == 0 || std::strcmp(flag, "true") == 0);
        }
    }
    void end(std::string_view) {}
    void text(const char *, std::size_t) {}
};

struct StylesReader
{
    Archive &archive;
    const QString &part;
    QHash<int, QString> codes;
    std::vector<int> styleFormats;
    // The two flags tell apart elements that share a name: a styles part also has xf under
    // cellStyleXfs and numFmt under dxf. Those must not enter the tables, or the cells' style
    // numbers would point at the wrong entries.
    bool inFormats = false;
    bool inStyles = false;

    void start(std::string_view name, const char **attributes)
    {
        if (is(name, "numFmts")) {
            inFormats = true;
        } else if (is(name, "cellXfs")) {
            inStyles = true;
        } else if (is(name, "numFmt") && inFormats) {
            QString code = attributeText(attributes, "formatCode");
            // Excel takes no longer code, and the parse and every cell shown
            // through it take time with its length.
            if (code.size() > NumberFormat::MaxCodeLength)
                refuse(QStringLiteral("The workbook is damaged: a number format in %1 is %2 "
                                      "characters long; Excel's are at most %3")
                           .arg(part)
                           .arg(code.size())
                           .arg(NumberFormat::MaxCodeLength));
            archive.hold(ItemCost + costOf(code), part);
            // A repeated id replaces the earlier code.
            codes.insert(attributeNumber(attributes, "numFmtId", -1), std::move(code));
        } else if (is(name, "xf") && inStyles) {
            // Its format's id, and its place in the index and the styles.
            archive.hold(24, part);
            // The place in this list is the style number a cell gives in its "s", so an xf without
            // a numFmtId must still add an entry; it gets format 0, General.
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

// Appends the strings to book.shared as they arrive and notes where each ends. The items "ab", ""
// and "c" give the text "abc" and the ends 2, 2 and 3, so item 1 is empty and item 2 runs from 2
// to 3.
struct SharedStringsReader
{
    Archive &archive;
    const QString &part;
    Book &book;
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
            // An empty string costs no text, but its place in the index.
            archive.hold(qint64(sizeof(std::size_t)), part);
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
        if (qint64(book.shared.size() + size) > archive.capacity)
            tooLong();
        book.shared.append(s, size);
    }
};

} // namespace

QList<Relationship> readRelationships(Archive &archive, const QString &part)
{
    RelationshipsReader reader{archive, part, {}};
    readPart(archive, part, reader);
    return std::move(reader.relationships);
}

// The folder must be empty or end in a slash, as the target is simply put after it. With "xl/",
// "worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml" and "../docProps/app.xml" becomes
// "docProps/app.xml".
QString resolve(const QString &folder, const QString &target)
{
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.mid(1));
    return QDir::cleanPath(folder + target);
}

WorkbookInfo readWorkbookInfo(Archive &archive, const QString &part)
{
    WorkbookReader reader{archive, part, {}};
    readPart(archive, part, reader);
    return std::move(reader.info);
}

void readStyles(Archive &archive, const QString &part, Book &book)
{
    StylesReader reader{archive, part, {}, {}};
    readPart(archive, part, reader);
    // Maps a format id to its place in book.formats, so styles that share an id share one parsed
    // format. The style ids 0, 14, 0, 14 build two formats and the index 0, 1, 0, 1.
    QHash<int, std::size_t> built;
    std::vector<std::size_t> index;
    index.reserve(reader.styleFormats.size());
    for (const int id : reader.styleFormats) {
        auto found = built.constFind(id);
        if (found == built.cend()) {
            // Each parse is short, but a workbook may have many formats.
            archive.check();
            // A code given in the file wins over the built-in format of the same id.
            const auto code = reader.codes.constFind(id);
            const bool custom = code != reader.codes.cend();
            // "yyyy-mm-dd" has 10 characters and is charged 64 + 96 * 10 = 1024 bytes; a built-in
            // format is charged as if its code had 32.
            archive.hold(ItemCost + FormatCostPerCharacter * (custom ? code->size() : 32), part);
            book.formats.push_back(custom ? NumberFormat(*code) : NumberFormat::builtIn(id));
            found = built.insert(id, book.formats.size() - 1);
        }
        index.push_back(*found);
    }
    book.styles.reserve(index.size());
    // A null here lets a plain whole number skip the formatting when its cell ends.
    for (const std::size_t i : index)
        book.styles.push_back(book.formats[i].isGeneral() ? nullptr : &book.formats[i]);
}

void readSharedStrings(Archive &archive, const QString &part, Book &book)
{
    SharedStringsReader reader{archive, part, book, false, {}};
    readPart(archive, part, reader);
}

} // namespace plat::xlsx
