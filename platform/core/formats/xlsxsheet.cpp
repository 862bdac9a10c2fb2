/*
 * Turns a worksheet's XML into the list's text in one pass. SheetReader follows the elements by
 * depth and a few flags, gathers the texts of a row in one UTF-8 buffer, and at the end of a cell
 * puts what the cell shows in place of the stored value at the buffer's tail. A finished row goes
 * to Lines as the buffer and its pieces, which are put in column order and appended as UTF-16. The
 * Book must be filled beforehand, since cells name their style and shared string by index, and the
 * text is taken once the whole part is read.
 */
#include "platform/core/formats/xlsxsheet.h"

#include "platform/core/formats/xlsxtext.h"
#include "platform/core/formats/xlsxxml.h"

#include <QDateTime>

namespace plat::xlsx {

namespace {

// Collects the list's text, held to the capacity as the text import is.
class Lines
{
public:
    explicit Lines(qint64 capacity) : m_capacity(capacity) {}

    // A cell's text within the row. It is kept as an offset and not as a pointer, since the row's
    // buffer may move as it grows.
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
        // Each piece counts a space after it, and the last one is taken off below: "Ann" and "42"
        // give 4 + 3 - 1 = 6 bytes for "Ann 42". Rows after the first add 2 for CR LF. The sum
        // holds only for a row with at least one piece.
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
    // UTF-16 units written so far; what m_text holds beyond them is spare room. m_bytes counts the
    // same text in UTF-8, so the two differ once a character is not ASCII.
    qsizetype m_size = 0;
};

} // namespace

QByteArray numberText(std::string_view value, const NumberFormat *format, const Book &book)
{
    // "42" without a format comes back as it is; "007" goes through the double 7; text that is no
    // number, such as "abc", comes back unchanged.
    if (!format && showsAsStored(value))
        return QByteArray(value.data(), qsizetype(value.size()));
    double number = 0;
    if (!toNumber(value, number))
        return QByteArray(value.data(), qsizetype(value.size()));
    return (format ? format->formatNumber(number, book.date1904)
                   : NumberFormat::generalText(number))
        .toUtf8();
}

namespace {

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
        // 28 February 1900 is day 59 and 1 March is day 61; day 60 is the date that never was.
        if (!book.date1904 && date >= QDate(1900, 3, 1))
            ++days;
        // The time is the fraction of a day: noon on 2024-03-05 gives 45356.5 in the 1900
        // calendar.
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
        // Raised first here and lowered last in end(), so an element sees the same depth at both
        // its ends.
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
        // Direct children of the cell are told by depth, so a "v" or an "is" further down does not
        // count as the cell's value; the elements inside an "is" go to m_item.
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
        // expat may hand over one value in several calls, so the text is appended. Formulas,
        // phonetic guides and the white space between elements are dropped here.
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
        // A row that shows nothing makes no line, and Lines::add never gets an empty list of
        // pieces.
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
            // The names wanted have one letter. A longer full name has a prefix, and is then
            // checked for being a namespace declaration: xmlns:r also ends in r but holds no cell
            // reference.
            if (name.size() != 1 || (attributes[0][1] != '\0' && isDeclaration(attributes[0])))
                continue;
            if (name[0] == 'r') {
                // A cell may carry `r` more than once (another namespace's
                // attribute of the same local name): the last one counts.
                column = 0;
                // Letters are read as base 26 without a zero: "AB12" gives 1, then 1 * 26 + 2 =
                // 28, and stops at the "1".
                for (; *value; ++value) {
                    const char c = *value;
                    if (c >= 'A' && c <= 'Z')
                        column = column * 26 + (c - 'A' + 1);
                    else if (c >= 'a' && c <= 'z')
                        column = column * 26 + (c - 'a' + 1);
                    else
                        break;
                    // Stops long before an int overflows: from 16777216, one more letter gives at
                    // most 436207642.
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
        // Without a reference the cell follows the one before: after C comes column 4.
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
        // Cuts the cell's text off the row, so a view of it taken earlier must not be used after
        // this.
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
            // With the ends 2, 2 and 3, index 2 begins at 2 and is 1 byte long. The text was
            // decoded when it was read, so it is not decoded again.
            const std::size_t begin = index == 0 ? 0 : m_book.sharedEnds[index - 1];
            m_row.resize(from);
            m_row.append(m_book.shared, begin, m_book.sharedEnds[index] - begin);
            if (format)
                formatText(*format);
            break;
        }
        case Type::String:
            // A formula's text still has its escapes. An inline string was decoded as its "t"
            // closed, and a second pass would turn a literal "_x000D_" into a carriage return.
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
        // Done after formatting, so that what the format adds is covered as well, and before the
        // size is taken, since CR LF shrinks to one space.
        flattenBreaks(m_row, from);
        // A format may show nothing at all; the cell then adds no piece and no space.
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

} // namespace

QString readSheet(Archive &archive, const QString &part, const Book &book)
{
    SheetReader reader(book, archive.capacity);
    readPart(archive, part, reader);
    return reader.take();
}

} // namespace plat::xlsx
