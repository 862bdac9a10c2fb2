#pragma once

// A workbook's sheet as the list's text: each row with a non-empty cell one
// line, its cells as their number formats show them. Private to the workbook
// reader (xlsx*.cpp).

#include "platform/core/formats/xlsxparts.h"
#include "platform/core/formats/xlsxzip.h"

#include <QByteArray>
#include <QString>

#include <string_view>

namespace plat::xlsx {

// The text of the sheet in `part`, its lines separated by CR LF, held to the
// archive's capacity.
QString readSheet(Archive &archive, const QString &part, const Book &book);

// How a number stored as `value` shows in `format` (General when null).
QByteArray numberText(std::string_view value, const NumberFormat *format, const Book &book);

} // namespace plat::xlsx
