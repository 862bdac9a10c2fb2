/*
 * Lays out the results in two passes over the entries. The first collects the prizes that have
 * winners; the second writes the rows and tracks the widest text of the prize and winner columns.
 * The column widths are set last, from those figures.
 */
#include "draw/resultsworkbook.h"

#include "draw/resultslist.h"

#include <QSet>

#include <algorithm>

namespace draw {

namespace {

// Columns is the count and sizes the arrays below, so it must stay last.
enum Column { PrizeColumn, WinnerColumn, TimeColumn, Columns };

} // namespace

plat::SheetWriter resultsWorkbook(const QString &when, const ResultsList &results)
{
    plat::SheetWriter sheet(QStringLiteral("抽奖结果"));
    sheet.setText(0, 0, QStringLiteral("抽奖结果"), true);
    sheet.setText(1, 0, QStringLiteral("时间:") + when);
    sheet.setText(2, 0, QStringLiteral("============================="));

    const QString headings[Columns] = {QStringLiteral("奖项"), QStringLiteral("中奖者"),
                                       QStringLiteral("中奖时间")};
    double widths[Columns] = {};
    for (int c = 0; c < Columns; ++c) {
        sheet.setText(FirstResultRow - 1, c, headings[c], true);
        widths[c] = plat::cellTextWidth(headings[c]);
    }
    widths[TimeColumn] = std::max(widths[TimeColumn], 19.0); // "2026-12-16 14:03:05"
    sheet.freezeRows(FirstResultRow);

    // Collected beforehand, because a prize's heading normally precedes its winners in the list.
    QSet<QString> prizesWon;
    for (const ResultEntry &entry : results.entries())
        if (entry.kind == ResultEntry::Kind::Winner)
            prizesWon.insert(entry.prize);

    // Advances only when a row is written, so skipped headings leave no gap. With headings A, B, A
    // and one winner for B, the sheet gets one row for A and one for the winner.
    int row = FirstResultRow;
    QSet<QString> prizesShown;
    for (const ResultEntry &entry : results.entries()) {
        if (entry.kind == ResultEntry::Kind::Prize) {
            // Entered and not drawn for (yet, or its winners taken back).
            if (entry.text.isEmpty() || prizesWon.contains(entry.text) || prizesShown.contains(entry.text))
                continue;
            prizesShown.insert(entry.text);
            sheet.setText(row++, PrizeColumn, entry.text);
            widths[PrizeColumn] = std::max(widths[PrizeColumn], plat::cellTextWidth(entry.text));
            continue;
        }
        // The prize comes from the winner's own entry, so the row is right even if no heading for
        // it remains.
        sheet.setText(row, PrizeColumn, entry.prize);
        sheet.setText(row, WinnerColumn, entry.text);
        sheet.setDateTime(row, TimeColumn, entry.drawn);
        ++row;
        widths[PrizeColumn] = std::max(widths[PrizeColumn], plat::cellTextWidth(entry.prize));
        widths[WinnerColumn] = std::max(widths[WinnerColumn], plat::cellTextWidth(entry.text));
    }

    // Room for the longest entry and a little air, short of a column so wide
    // that one long name pushes the others off the screen.
    for (int c = 0; c < Columns; ++c)
        sheet.setColumnWidth(c, std::clamp(widths[c] + 2, 8.0, 60.0));
    return sheet;
}

} // namespace draw
