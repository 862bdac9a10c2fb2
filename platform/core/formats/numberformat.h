#pragma once

#include <QString>

#include <memory>

namespace plat {

// An Excel number format code, parsed once (a workbook has few styles and a
// million cells), that shows cell values as Excel shows them in a cell wide
// enough for them: "_)" padding is one space, "*" fill is nothing, "[Red]"
// colours change nothing, "[>100]" conditions choose the section. Month and
// day names are English unless the code names a Chinese locale ("[$-804]");
// "上午/下午", "aaaa" and "[DBNum1]"/"[DBNum2]" numerals are Chinese. What
// Excel shows as "####" (a negative date, one past 9999) shows as the number,
// in General.
//
// Immutable once made: copies share the parsed code, and any thread may
// format with it.
class NumberFormat
{
public:
    // The longest code Excel takes. A workbook reader refuses a longer one;
    // this class reads any length, in time that grows with the length alone.
    static constexpr qsizetype MaxCodeLength = 255;

    NumberFormat(); // General
    // A code from a workbook's <numFmt formatCode=...>. "General" (any case)
    // is General whatever id it is stored under.
    explicit NumberFormat(const QString &code);
    // Excel's built-in format `id`, as a Chinese Excel has them (short date
    // 2024/3/5, ids 27-36 and 50-58 its Chinese dates and times); General
    // for an id Excel does not build in.
    static NumberFormat builtIn(int id);

    bool isGeneral() const { return !m_code; }

    // A number cell. `date1904` when the workbook counts dates from 1904.
    QString formatNumber(double value, bool date1904 = false) const;
    // A text cell: through the code's text section (its fourth, or a last
    // one with "@"); as it is when the code has none.
    QString formatText(const QString &text) const;

    // How General shows a number: whole numbers below 10^15 in full
    // ("13800138000"), others with 15 significant digits ("0.3", "1.5E+20").
    static QString generalText(double value);

private:
    struct Code;
    std::shared_ptr<const Code> m_code; // null for General
};

} // namespace plat
