#include "platform/core/formats/sheetwriter.h"

#include "platform/core/errors.h"
#include "platform/core/formats/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <optional>

namespace plat {

namespace {

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// "_xHHHH_" starting at `i`.
bool isEscapeAt(const QString &text, qsizetype i)
{
    if (i + 7 > text.size() || text[i] != u'_' || (text[i + 1] != u'x' && text[i + 1] != u'X')
        || text[i + 6] != u'_')
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k)
        if (!isHexDigit(text[k]))
            return false;
    return true;
}

QString reasonOf(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

} // namespace

QString storedCellText(const QString &text)
{
    if (!text.contains(u'_'))
        return text;
    QString stored;
    stored.reserve(text.size() + 7);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isEscapeAt(text, i))
            stored += u"_x005F";
        stored += text[i];
    }
    return stored;
}

double cellTextWidth(const QString &text)
{
    double width = 0;
    for (const QChar c : text) {
        if (c.isLowSurrogate())
            continue; // the pair counts once, at its high half
        width += c.unicode() < 0x1100 ? 1 : 2;
    }
    return width;
}

void SheetWriter::setText(int row, int column, const QString &text, bool bold)
{
    if (!text.isEmpty())
        m_cells.push_back({row, column, bold ? Cell::Kind::BoldText : Cell::Kind::Text, text, {}});
}

void SheetWriter::setDateTime(int row, int column, const QDateTime &when)
{
    if (when.isValid())
        m_cells.push_back({row, column, Cell::Kind::DateTime, {}, when});
}

void SheetWriter::setColumnWidth(int column, double width)
{
    m_widths.emplace_back(column, width);
}

void SheetWriter::save(const QString &path) const
{
    const auto fail = [&](const QString &reason) {
        return Error(QStringLiteral("Cannot create file \"%1\". %2")
                         .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), reason));
    };
    const auto cellName = [](int row, int column) {
        char name[LXW_MAX_CELL_NAME_LENGTH] = {};
        lxw_rowcol_to_cell(name, lxw_row_t(row), lxw_col_t(column));
        return QString::fromLatin1(name);
    };

    // libxlsxwriter writes a workbook only to a file it names itself, so
    // the workbook is made in a scratch file and then put in place the way
    // every save is. Its name is handed over as UTF-8: the Windows build of
    // the library is made to open names as UTF-8, as POSIX systems do.
    // A folder of its own rather than a temporary file: the library
    // creates the file itself, and on Windows it cannot while another handle
    // to it is open.
    const QTemporaryDir scratch(QDir(QDir::tempPath()).filePath(QStringLiteral("raffle-XXXXXX")));
    if (!scratch.isValid())
        throw fail(QStringLiteral("No temporary folder for the workbook: ") + scratch.errorString());
    const QString made = scratch.filePath(QStringLiteral("results.xlsx"));

    lxw_workbook *book = workbook_new(made.toUtf8().constData());
    if (!book)
        throw fail(reasonOf(LXW_ERROR_MEMORY_MALLOC_FAILED));
    lxw_worksheet *sheet = workbook_add_worksheet(book, m_sheetName.toUtf8().constData());
    lxw_format *bold = workbook_add_format(book);
    lxw_format *stamp = workbook_add_format(book);
    std::optional<QString> refused;
    if (!sheet || !bold || !stamp) {
        refused = reasonOf(LXW_ERROR_MEMORY_MALLOC_FAILED);
    } else {
        format_set_bold(bold);
        format_set_num_format(stamp, "yyyy-mm-dd hh:mm:ss");
        for (const auto &[column, width] : m_widths)
            worksheet_set_column(sheet, lxw_col_t(column), lxw_col_t(column), width, nullptr);
        if (m_frozenRows > 0)
            worksheet_freeze_panes(sheet, lxw_row_t(m_frozenRows), 0);
    }

    for (const Cell &cell : m_cells) {
        if (refused)
            break;
        if (cell.row >= MaxRows) {
            refused = QStringLiteral("A worksheet holds %1 rows; the results need more").arg(MaxRows);
            break;
        }
        lxw_error error = LXW_NO_ERROR;
        if (cell.kind == Cell::Kind::DateTime) {
            const QDateTime local = cell.when.toLocalTime();
            const QDate d = local.date();
            const QTime t = local.time();
            lxw_datetime when{d.year(), d.month(), d.day(), t.hour(), t.minute(),
                              t.second() + t.msec() / 1000.0};
            error = worksheet_write_datetime(sheet, lxw_row_t(cell.row), lxw_col_t(cell.column), &when,
                                             stamp);
        } else {
            // The library takes C strings, which end at a NUL: the cell
            // would be cut there. Written as "_x0000_", LibreOffice reads a
            // NUL, openpyxl and this program's import the escape's letters,
            // and Excel cannot hold the character in a cell at all.
            if (const qsizetype nul = cell.text.indexOf(QChar(0)); nul >= 0) {
                refused = QStringLiteral("Cell %1 holds a NUL character (U+0000) at position %2, "
                                         "which a workbook cannot hold")
                              .arg(cellName(cell.row, cell.column))
                              .arg(nul + 1);
                break;
            }
            if (cell.text.size() > MaxCellText) {
                refused = QStringLiteral("Cell %1 would hold %2 characters; a cell holds at most %3")
                              .arg(cellName(cell.row, cell.column))
                              .arg(cell.text.size())
                              .arg(MaxCellText);
                break;
            }
            error = worksheet_write_string(sheet, lxw_row_t(cell.row), lxw_col_t(cell.column),
                                           storedCellText(cell.text).toUtf8().constData(),
                                           cell.kind == Cell::Kind::BoldText ? bold : nullptr);
        }
        if (error != LXW_NO_ERROR)
            refused = QStringLiteral("Cell %1: %2").arg(cellName(cell.row, cell.column), reasonOf(error));
    }

    // Closing writes the file, and frees the workbook whatever happens.
    const lxw_error closed = workbook_close(book);
    if (refused)
        throw fail(*refused);
    if (closed != LXW_NO_ERROR)
        throw fail(reasonOf(closed));

    QFile file(made);
    if (!file.open(QIODevice::ReadOnly))
        throw fail(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw fail(file.errorString());
    file.close();
    writeFileBytes(path, bytes);
}

} // namespace plat
