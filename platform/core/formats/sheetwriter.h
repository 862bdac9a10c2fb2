#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

namespace plat {

// An Excel workbook of one worksheet, written with libxlsxwriter. Cells are
// gathered one by one and the workbook is written whole by save(). Every
// text goes into a text cell exactly as given: "13800138000", "007" and
// "=1+1" stay the texts they are and never turn into numbers or formulas.
//
// A cell that a worksheet cannot hold (a text longer than 32,767
// characters or with a NUL in it, a row past the sheet's last) makes save()
// fail: a workbook
// never leaves anything out silently.
class SheetWriter
{
public:
    // The most characters one cell holds, and the rows of a worksheet.
    static constexpr qsizetype MaxCellText = 32767;
    static constexpr int MaxRows = 1048576;

    explicit SheetWriter(QString sheetName) : m_sheetName(std::move(sheetName)) {}

    // Rows and columns count from 0. An empty text leaves the cell empty.
    void setText(int row, int column, const QString &text, bool bold = false);
    // A date and time cell, shown as "2026-12-16 14:03:05".
    void setDateTime(int row, int column, const QDateTime &when);
    // In Excel's units: the width of so many digits "0".
    void setColumnWidth(int column, double width);
    // The first `rows` rows stay in view while the rest scrolls.
    void freezeRows(int rows) { m_frozenRows = rows; }

    // Replaces `path` with the workbook through a temporary file beside it,
    // as plat::writeFileBytes does, so a failure keeps the file that was
    // there. Throws plat::Error "Cannot create file "<path>". <reason>".
    void save(const QString &path) const;

private:
    struct Cell
    {
        enum class Kind { Text, BoldText, DateTime };
        int row;
        int column;
        Kind kind;
        QString text;
        QDateTime when;
    };

    QString m_sheetName;
    std::vector<Cell> m_cells;
    std::vector<std::pair<int, double>> m_widths;
    int m_frozenRows = 0;
};

// The text as a cell stores it. Excel reads every "_xHHHH_" in a stored
// text as the character it names (that is how the characters XML cannot
// hold are written), so one that a text holds literally ("_x0041_") gets its
// underscore escaped ("_x005F_x0041_") to read back unchanged.
QString storedCellText(const QString &text);

// A column width, in Excel's units, that shows `text` whole: a Chinese
// character takes the room of two digits.
double cellTextWidth(const QString &text);

} // namespace plat
