#pragma once

#include "platform/core/formats/sheetwriter.h"

#include <QString>

namespace draw {

class ResultsList;

// The results as an Excel workbook made at `when`, for organisers who go on
// to arrange prizes and deliveries in a spreadsheet. Its one sheet,
// "抽奖结果", starts with the results file's three heading lines; then come
// the column headings 奖项, 中奖者 and 中奖时间, and one row per winner: the
// prize its draw was for, the winner exactly as drawn (always a text cell)
// and the time of the draw. A prize heading that no winner was drawn for
// gets a row of its own in its place, with the winner's cells empty, once
// however often it was entered.
plat::SheetWriter resultsWorkbook(const QString &when, const ResultsList &results);

// The sheet's first row of winners (0-based): below the heading lines and
// the column headings.
inline constexpr int FirstResultRow = 4;

} // namespace draw
