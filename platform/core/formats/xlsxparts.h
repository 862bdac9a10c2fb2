#pragma once

// The parts of a workbook around its sheet: the sheets it lists, its
// relationships, the cell styles' number formats and the shared strings.
// Each reader holds what it keeps to the archive's account, and refuses
// more items than an honest workbook of the file's size could have. Private
// to the workbook reader (xlsx*.cpp).

#include "platform/core/formats/numberformat.h"
#include "platform/core/formats/xlsxtext.h"
#include "platform/core/formats/xlsxxml.h"
#include "platform/core/formats/xlsxzip.h"

#include <QList>
#include <QString>

#include <deque>
#include <string>
#include <vector>

namespace plat::xlsx {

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

struct Relationship
{
    QString id;
    QString type;
    QString target;
};

// The relationships listed in `part`. Each names a part of its own, so
// there are no more of them than the archive has parts.
QList<Relationship> readRelationships(Archive &archive, const QString &part);

// Resolves a relationship's target against the folder of the part that
// owns it ("xl/"); a leading slash starts from the archive's root.
QString resolve(const QString &folder, const QString &target);

struct Sheet
{
    QString name;
    QString state;
    QString relationship;
};

struct WorkbookInfo
{
    QList<Sheet> sheets;
    int activeTab = 0;
    bool date1904 = false;
};

// The sheets the workbook part lists, in their order, the tab it opens on
// and its calendar. Each sheet is a part of its own, so there are no more
// sheets than the archive has parts.
WorkbookInfo readWorkbookInfo(Archive &archive, const QString &part);

struct Book
{
    // The shared strings, one after the other in UTF-8, and where each ends.
    std::string shared;
    std::vector<std::size_t> sharedEnds;
    // Each cell style's number format, built once; null for General, which
    // shows numbers and text without a format's help. A deque, so that the
    // styles' pointers stay put as formats are added.
    std::deque<NumberFormat> formats;
    std::vector<const NumberFormat *> styles;
    bool date1904 = false;

    const NumberFormat *styleFormat(int style) const
    {
        return style >= 0 && std::size_t(style) < styles.size() ? styles[std::size_t(style)]
                                                                : nullptr;
    }
};

// The number formats of the cell styles, in their order (a cell's "s").
// A format code longer than Excel's 255 characters is refused.
void readStyles(Archive &archive, const QString &part, Book &book);

// The shared strings, their text held to the capacity.
void readSharedStrings(Archive &archive, const QString &part, Book &book);

} // namespace plat::xlsx
