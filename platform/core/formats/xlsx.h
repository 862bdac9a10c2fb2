#pragma once

#include "platform/core/formats/textfile.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace plat {

// The most the parts of a workbook may unpack to, together. The XML around
// each cell costs several times the cell's own text (a million rows of a
// number and a name unpack to about 130 MB), so a list that fits the memo
// fits here; a zip bomb is stopped at this count, long before it could
// exhaust memory or time. The XML is read as it unpacks and never held
// whole: what stays in memory is the list's text and the shared strings,
// each held to `MemoCapacity`.
inline constexpr qint64 WorkbookUnpackLimit = 8 * MemoCapacity;

// True when the bytes start as an OLE compound file does: an .xls of the
// old binary format, or an .xlsx encrypted with a password.
bool isCompoundFile(const QByteArray &bytes);

// True when the file is to be read as an Excel workbook: it is named
// *.xlsx, or its bytes are a zip archive.
bool isWorkbook(const QString &path, const QByteArray &bytes);

// A workbook's list: the text of the sheet Excel opens on, and that sheet's
// name as its tab shows it.
struct WorkbookText
{
    QString text;
    QString sheetName;
};

// The worksheet of an .xlsx workbook held in `bytes` that Excel opens on (the
// active tab when it is visible, otherwise the first visible sheet), as
// participant text: each row with any non-empty cell is one line, its
// non-empty cells in column order joined by one space, each as its number
// format shows it. Lines are separated by CR LF. Throws plat::Error "Cannot
// open file "<path>". <cause>" for a file that is not a readable workbook,
// and "Text exceeds memo capacity" when the text would exceed `capacity`
// bytes. `progress`, when given, is told as the parts unpack how much of
// the workbook is read (0 to 1); once it returns false, the read ends with
// plat::Cancelled.
WorkbookText readWorkbookText(const QString &path, const QByteArray &bytes,
                              qint64 capacity = MemoCapacity,
                              qint64 unpackLimit = WorkbookUnpackLimit,
                              const std::function<bool(double)> &progress = {});

// How a number stored as `value` shows in Excel's General format
// ("13800138000", "1.5E+20"); `value` itself when it is not a number.
QString generalNumberText(const QString &value);

// A text as Excel stores it with `_xHHHH_` escapes for the characters XML
// cannot hold ("_x000D_" for a carriage return, "_x005F_" for the
// underscore), decoded.
QString decodeEscapes(const QString &stored);

} // namespace plat
