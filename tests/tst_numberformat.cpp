// Cells shown as Excel shows them, decided by their number format: one table
// of (format, value, what Excel shows), checked against NumberFormat and,
// through numfmt_oracle.py, against LibreOffice's own formatter. Where the two
// programs differ, Excel is right; each such row is in the table of
// differences with LibreOffice's answer and the reason.

#include "platform/core/formats/numberformat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace plat;

namespace {

// Holds one case of the table: a cell's format, its value and the text expected in the cell.
// shown() formats it through NumberFormat for both the plain table test and the LibreOffice
// comparison, so the two tests cannot drift apart in how they call the formatter. The helpers
// below fill the fields by position, so a new field belongs at the end, or every helper has to
// change with it.
struct Row
{
    QString code; // a custom code; empty for a built-in format
    // Anything from 0 up selects a built-in format and leaves `code` out of account. The default
    // has to be negative because 0 is itself an id in the table.
    int builtIn = -1;
    double number = 0;
    QString text; // a text cell's text
    bool isText = false;
    // With this set, serial 0 is 1904/1/1, so the same day has a serial 1462 lower: 2024/3/5 is
    // 45356 without it and 43894 with it.
    bool date1904 = false;
    QString excel; // what Excel shows

    NumberFormat format() const
    {
        return builtIn >= 0 ? NumberFormat::builtIn(builtIn) : NumberFormat(code);
    }
    QString shown() const
    {
        // A text cell goes to formatText() whatever it looks like, so "0012345" under General
        // keeps its zeros. The number and the date system play no part for it.
        return isText ? format().formatText(text) : format().formatNumber(number, date1904);
    }
    // The name serves as the data row's tag and as the start of each mismatch message in
    // libreOffice(), so it carries everything that tells two cases apart: format, value and date
    // system.
    QString name() const
    {
        QString name = builtIn >= 0 ? QStringLiteral("id %1").arg(builtIn) : code;
        // Text is quoted to tell the text "3" from the number 3. Seventeen significant digits
        // identify a double exactly, which keeps 45356.9999999 and 45356.99999999 apart; the price
        // is that 0.1234 may print with a long tail.
        name += QStringLiteral(" | ") +
                (isText ? u'"' + text + u'"' : QString::number(number, 'g', 17));
        return date1904 ? name + QStringLiteral(" (1904)") : name;
    }
};

} // namespace

// QTest needs the metatype to carry a Row through addColumn and QFETCH. The macro specializes a
// template of Qt's, so it has to stand at global scope and after the complete type, which is why
// the unnamed namespace closes here and opens again below.
Q_DECLARE_METATYPE(Row)

namespace {

// Takes UTF-16 literals, so Chinese text and signs such as ¥ reach QString without depending on
// the compiler's narrow character set. The -1 marks the row as having a custom code.
Row custom(const char16_t *code, double number, const char16_t *excel)
{
    return Row{QString::fromUtf16(code), -1, number, {}, false, false, QString::fromUtf16(excel)};
}

// The number stays 0 and is not formatted, because isText sends the row to formatText().
// libreOffice() must still look at isText when it matches rows, or this 0 would count as a value.
Row customText(const char16_t *code, const char16_t *text, const char16_t *excel)
{
    return Row{QString::fromUtf16(code), -1, 0, QString::fromUtf16(text), true, false,
               QString::fromUtf16(excel)};
}

// Leaves the code empty. The entries in differences() for built-in formats have an empty code too,
// and both code and id must agree for an entry to match.
Row builtIn(int id, double number, const char16_t *excel)
{
    return Row{{}, id, number, {}, false, false, QString::fromUtf16(excel)};
}

// Works on its own copy and wraps a row made by one of the helpers above, so they need no date
// system parameter.
Row from1904(Row row)
{
    row.date1904 = true;
    return row;
}

// Each a cell with a format and what Excel shows in it.
QList<Row> rows()
{
    // The order is free, but libreOffice() pairs answers with rows by index within one call's
    // list. A row on which LibreOffice disagrees also needs an entry in differences() with the
    // same code, id and number. The \? in the fraction codes stands for a plain question mark: two
    // question marks before a slash form a trigraph, which older C++ standards read as a
    // backslash.
    return {
        // The issue's table.
        custom(u"000000", 1001, u"001001"),
        custom(u"0%", 0.25, u"25%"),
        custom(u"0.00E+00", 12345, u"1.23E+04"),
        custom(u"#,##0.00", 1234.5, u"1,234.50"),

        // General, whatever its id; LibreOffice writes it as a custom code.
        custom(u"General", 1001, u"1001"),
        custom(u"GENERAL", 1.5, u"1.5"),
        builtIn(0, 88, u"88"),
        builtIn(200, 1001, u"1001"), // an id Excel does not build in
        custom(u"General", 13800138000, u"13800138000"),
        custom(u"General", 123456789012345, u"123456789012345"),
        custom(u"General", 1234567890123456, u"1.23456789012346E+15"),
        custom(u"General", -42, u"-42"),
        custom(u"General", 0, u"0"),
        custom(u"General", 0.1 + 0.2, u"0.3"),
        custom(u"General", 1.0 / 3, u"0.333333333333333"),
        custom(u"General", 1e20, u"1E+20"),
        custom(u"General", 1.5e20, u"1.5E+20"),
        custom(u"General", 1e-5, u"1E-05"),

        // Digit placeholders, separators, scaling.
        custom(u"0", 1.5, u"2"),
        custom(u"0", 2.5, u"3"),
        custom(u"0", -0.4, u"-0"),
        custom(u"0.00", 1.005, u"1.01"),
        custom(u"#.##", 0.5, u".5"),
        custom(u".00", 12.5, u"12.50"),
        custom(u"0.0?", 1.5, u"1.5 "),
        custom(u"#,##0", 1234567, u"1,234,567"),
        custom(u"#,##0", 0, u"0"),
        custom(u"0,000", 5, u"0,005"),
        custom(u"0.0,", 12345, u"12.3"),
        custom(u"#,##0,,", 1234567890, u"1,235"),
        custom(u"000-0000-0000", 13800138000, u"138-0013-8000"),
        custom(u"000 0000 0000", 13800138000, u"138 0013 8000"),
        custom(u"0.0%", 0.1234, u"12.3%"),
        custom(u"0.00E+00", 0.00012345, u"1.23E-04"),
        custom(u"0.00E-00", 12345, u"1.23E04"),
        custom(u"0.00E+00", 99999, u"1.00E+05"),
        custom(u"0.00E+00", 0, u"0.00E+00"),
        custom(u"##0.0E+0", 12345, u"12.3E+3"),
        custom(u"##0.0E+0", 0.0012345, u"1.2E-3"),
        custom(u"00.0E+00", 12345, u"01.2E+04"),
        custom(u"[DBNum1][$-804]0.00E+00", 12345, u"1.23E+04"),
        custom(u"0.#", 5, u"5."),

        // Literal text, padding and fill.
        custom(u"\"¥\"0.00", -5, u"-¥5.00"),
        custom(u"\\¥#,##0", 1234, u"¥1,234"),
        custom(u"0\"人\"", 88, u"88人"),
        custom(u"0!.0,\"万\"", 123456, u"12.3万"),
        custom(u"#,##0.00_ ;[Red]\\-#,##0.00\\ ", -1234.5, u"-1,234.50 "),
        custom(u"\"¥\"#,##0.00;[Red]\"¥\"\\-#,##0.00", -1234.5, u"¥-1,234.50"),
        custom(u"[<=9999999]###-####;(###) ###-####", 2125551234, u"(212) 555-1234"),
        custom(u"\"第\"0\"桌\"", 12, u"第12桌"),
        custom(u"[$¥-804]#,##0.00", 1234.5, u"¥1,234.50"),
        custom(u"[$$-409]#,##0.00", 1234.5, u"$1,234.50"),
        custom(u"0_);(0)", 5, u"5 "),
        custom(u"0_);(0)", -5, u"(5)"),
        custom(u"**0", 5, u"5"),
        custom(u"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)", 1234, u" 1,234 "),
        custom(u"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)", -1234, u" (1,234)"),
        custom(u"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)", 0, u" - "),
        customText(u"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)", u"张三", u" 张三 "),

        // Sections and conditions.
        custom(u"0;-0;\"零\";\"文字:\"@", 5, u"5"),
        custom(u"0;-0;\"零\";\"文字:\"@", -5, u"-5"),
        custom(u"0;-0;\"零\";\"文字:\"@", 0, u"零"),
        customText(u"0;-0;\"零\";\"文字:\"@", u"abc", u"文字:abc"),
        custom(u"0.00;(0.00)", -1.5, u"(1.50)"),
        custom(u"0;0;0", -5, u"5"),
        custom(u"0;-0;;@", 0, u""),
        custom(u";;;", 5, u""),
        custom(u"[Red]0.00;[Blue]-0.00", -1.5, u"-1.50"),
        custom(u"[>100]\"大\";[<-100]\"小\";0", 500, u"大"),
        custom(u"[>100]\"大\";[<-100]\"小\";0", -500, u"小"),
        custom(u"[>100]\"大\";[<-100]\"小\";0", -5, u"5"),
        custom(u"[<-100]0;0", -500, u"-500"),
        custom(u"[>100]0;0", -5, u"5"),
        custom(u"[=1]\"是\";[=0]\"否\";0", 1, u"是"),
        custom(u"[=1]\"是\";[=0]\"否\";0", 0, u"否"),
        custom(u"[<>0]0;\"零\"", 0, u"零"),
        custom(u"[=5]\"五\"", 6, u"6"),
        custom(u"0;\"负\"", -5, u"负"),
        custom(u";0", -5, u"5"),
        custom(u"\"x\"", -5, u"x"),

        // Text cells.
        customText(u"@", u"00123", u"00123"),
        customText(u"\"ID-\"@", u"abc", u"ID-abc"),
        custom(u"\"ID-\"@", 5, u"5"),
        customText(u"0.00", u"abc", u"abc"),
        customText(u"0;-0;0;\"固定\"", u"abc", u"固定"),
        builtIn(49, 12345, u"12345"),
        customText(u"yyyy/m/d;@", u"文本", u"文本"),
        customText(u"@\"号\"", u"3", u"3号"),
        customText(u"General", u"0012345", u"0012345"),
        customText(u"@\" 先生\"", u"张三", u"张三 先生"),

        // Dates and times, the forms the import already had included.
        builtIn(14, 45356, u"2024/3/5"),
        builtIn(22, 45356.396, u"2024/3/5 9:30"),
        // As a Chinese Excel writes its date formats.
        custom(u"yyyy/m/d;@", 45356, u"2024/3/5"),
        custom(u"yyyy\"年\"m\"月\"d\"日\";@", 45356, u"2024年3月5日"),
        custom(u"[$-804]aaaa;@", 45356, u"星期二"),
        custom(u"yyyy/m/d\\ h:mm;@", 45356.7, u"2024/3/5 16:48"),
        custom(u"[$-409]d\\-mmm\\-yy;@", 45356, u"5-Mar-24"),
        custom(u"yyyy-mm-dd", 45356, u"2024-03-05"),
        custom(u"yyyy/m/d h:mm:ss", 45356.396006944444, u"2024/3/5 9:30:15"),
        custom(u"yyyy/m/d h:mm:ss", 45356.99999999, u"2024/3/6 0:00:00"),
        custom(u"yyyy/m/d", 1, u"1900/1/1"),
        custom(u"yyyy/m/d", 59, u"1900/2/28"),
        custom(u"yyyy/m/d", 60, u"1900/2/29"),
        custom(u"yyyy/m/d", 61, u"1900/3/1"),
        custom(u"yyyy/m/d", 0, u"1900/1/0"),
        custom(u"yyyy/m/d", -1, u"-1"),
        custom(u"yyyy/m/d", 2958466, u"2958466"),
        custom(u"yyyy/m/d", 2958465, u"9999/12/31"),
        custom(u"yyyy/m/d", 45356.9999999, u"2024/3/5"),
        from1904(custom(u"yyyy/m/d", 0, u"1904/1/1")),
        from1904(custom(u"yyyy/m/d", 43894, u"2024/3/5")),
        custom(u"yyyy\"年\"m\"月\"d\"日\"", 45356, u"2024年3月5日"),
        custom(u"yyyy年m月d日", 45356, u"2024年3月5日"),
        custom(u"yyyy\\年m\\月d\\日", 45356, u"2024年3月5日"),
        custom(u"[$-404]yyyy\"年\"m\"月\"d\"日\" dddd", 45356, u"2024年3月5日 星期二"),
        custom(u"[$-804]yyyy\"年\"m\"月\"d\"日\" aaaa", 45356, u"2024年3月5日 星期二"),
        custom(u"[$-804]mmmm", 45356, u"三月"),
        custom(u"[$-804]mmm", 45356, u"3月"),
        custom(u"[$-804]dddd", 45356, u"星期二"),
        custom(u"aaaa", 45356, u"星期二"),
        custom(u"d-mmm-yy", 45356, u"5-Mar-24"),
        custom(u"mmmm d, yyyy", 45356, u"March 5, 2024"),
        custom(u"dddd", 45356, u"Tuesday"),
        custom(u"ddd", 1, u"Sun"),
        custom(u"mmmmm", 45356, u"M"),
        custom(u"yy", 45356, u"24"),
        custom(u"h:mm", 0.75, u"18:00"),
        custom(u"h:mm:ss", 0.5000115740740741, u"12:00:01"),
        custom(u"h:mm:ss", 0.50001, u"12:00:01"),
        custom(u"[h]:mm", 0.9999999, u"24:00"),
        custom(u"hh:mm", 0.396, u"09:30"),
        custom(u"h:mm AM/PM", 0.7, u"4:48 PM"),
        custom(u"h:mm AM/PM", 0.2, u"4:48 AM"),
        custom(u"h:mm AM/PM", 0, u"12:00 AM"),
        custom(u"h:mm am/pm", 0.7, u"4:48 pm"),
        custom(u"h:mm A/P", 0.7, u"4:48 P"),
        custom(u"hh:mm a/p", 0.95, u"10:48 p"),
        custom(u"[$-804]h:mm AM/PM", 0.7, u"4:48 下午"),
        custom(u"上午/下午h\"时\"mm\"分\"", 0.7, u"下午4时48分"),
        custom(u"[h]:mm:ss", 1.5, u"36:00:00"),
        custom(u"[mm]:ss", 0.05, u"72:00"),
        custom(u"[s]", 0.01, u"864"),
        custom(u"mm:ss.00", 0.0000123, u"00:01.06"),
        custom(u"h:mm:ss.000", 0.123456, u"2:57:46.598"),
        custom(u"[$-F800]dddd, mmmm dd, yyyy", 45356, u"2024年3月5日"),
        custom(u"[$-F400]h:mm:ss AM/PM", 0.7, u"16:48:00"),
        custom(u"[$-x-sysdate]dddd, mmmm dd, yyyy", 45356, u"2024年3月5日"),

        // Chinese numerals.
        custom(u"[DBNum1][$-804]General", 1001, u"一千〇一"),
        custom(u"[DBNum1][$-804]General", 12345.5, u"一万二千三百四十五．五"),
        custom(u"[DBNum1][$-804]General", 10, u"一十"),
        custom(u"[DBNum1][$-804]General", 0, u"〇"),
        custom(u"[DBNum1][$-804]General", 100010, u"一十万〇一十"),
        custom(u"[DBNum1][$-804]General", 1001000, u"一百万一千"),
        custom(u"[DBNum1][$-804]General", -25, u"-二十五"),
        custom(u"[DBNum1][$-804]General", 100000001, u"一亿〇一"),
        custom(u"[DBNum1][$-804]General", 123456789, u"一亿二千三百四十五万六千七百八十九"),
        custom(u"[DBNum2][$-804]General", 1234567.89, u"壹佰贰拾叁万肆仟伍佰陆拾柒点捌玖"),
        custom(u"[DBNum2][$-804]General", 1001, u"壹仟零壹"),
        custom(u"[DBNum2][$-804]General", 100010, u"壹拾万零壹拾"),
        custom(u"[DBNum1]General", 1001, u"一千〇一"),
        custom(u"[DBNum1][$-804]0.00", 12.5, u"一十二．五〇"),
        custom(u"[DBNum1][$-804]0%", 0.25, u"二十五%"),
        custom(u"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", 45640, u"二〇二四年十二月十四日"),
        custom(u"[DBNum2][$-804]yyyy\"年\"m\"月\"d\"日\"", 45640, u"贰零贰肆年拾贰月拾肆日"),
        custom(u"[DBNum1][$-804]h:mm", 0.7, u"一十六:四十八"),

        // Fractions.
        custom(u"# ?/?", 1.5, u"1 1/2"),
        custom(u"# ?/?", 0.5, u" 1/2"),
        custom(u"# ?/?", 2, u"2    "),
        custom(u"# ?/?", -1.5, u"-1 1/2"),
        custom(u"# ?\?/?\?", 3.14159, u"3 14/99"),
        custom(u"?/8", 0.3, u"2/8"),
        custom(u"# ?/4", 1.3, u"1 1/4"),
        custom(u"?/?", 1.5, u"3/2"),
        custom(u"?/?", 0, u"0/1"),
        custom(u"# ?/?", 0, u"0    "),
        custom(u"# ?/10", 2.27, u"2 3/10"),
        custom(u"# ??\?/??\?", 3.14159265, u"3  16/113"),

        // The built-in formats, a Chinese Excel's.
        builtIn(1, 1.5, u"2"),
        builtIn(2, 1.5, u"1.50"),
        builtIn(3, 1234.5, u"1,235"),
        builtIn(4, 1234.5, u"1,234.50"),
        builtIn(5, -1234, u"¥-1,234"),
        builtIn(6, 1234, u"¥1,234"),
        builtIn(7, -1234, u"¥-1,234.00"),
        builtIn(8, 1234.5, u"¥1,234.50"),
        builtIn(9, 0.25, u"25%"),
        builtIn(10, 0.25, u"25.00%"),
        builtIn(11, 12345, u"1.23E+04"),
        builtIn(12, 1.5, u"1 1/2"),
        builtIn(13, 3.14159, u"3 14/99"),
        builtIn(15, 45356, u"5-Mar-24"),
        builtIn(16, 45356, u"5-Mar"),
        builtIn(17, 45356, u"Mar-24"),
        builtIn(18, 0.7, u"4:48 PM"),
        builtIn(19, 0.7, u"4:48:00 PM"),
        builtIn(20, 0.7, u"16:48"),
        builtIn(21, 0.7, u"16:48:00"),
        builtIn(27, 45356, u"2024年3月"),
        builtIn(28, 45356, u"3月5日"),
        builtIn(29, 45356, u"3月5日"),
        builtIn(30, 45356, u"3-5-24"),
        builtIn(31, 45356, u"2024年3月5日"),
        builtIn(32, 0.396, u"9时30分"),
        builtIn(33, 0.396, u"9时30分14秒"),
        builtIn(34, 0.7, u"下午4时48分"),
        builtIn(35, 0.2, u"上午4时48分00秒"),
        builtIn(36, 45356, u"2024年3月"),
        builtIn(37, -1234, u"-1,234"),
        builtIn(38, 1234, u"1,234"),
        builtIn(39, -1234, u"-1,234.00"),
        builtIn(40, 1234, u"1,234.00"),
        builtIn(41, -1234, u" -1,234 "),
        builtIn(42, -1234, u" ¥-1,234 "),
        builtIn(43, 1234.5, u" 1,234.50 "),
        builtIn(44, 1234.5, u" ¥1,234.50 "),
        builtIn(45, 0.7, u"48:00"),
        builtIn(46, 1.7, u"40:48:00"),
        builtIn(47, 0.70001, u"48:00.9"),
        builtIn(48, 12345, u"12.3E+3"),
        builtIn(50, 45356, u"2024年3月"),
        builtIn(51, 45356, u"3月5日"),
        builtIn(52, 45356, u"2024年3月"),
        builtIn(53, 45356, u"3月5日"),
        builtIn(54, 45356, u"3月5日"),
        builtIn(55, 0.7, u"下午4时48分"),
        builtIn(56, 0.7, u"下午4时48分00秒"),
        builtIn(57, 45356, u"2024年3月"),
        builtIn(58, 45356, u"3月5日"),
    };
}

// Where LibreOffice shows a row otherwise than Excel, and why Excel's answer
// is the one kept.
struct Difference
{
    // Code, id, number and date system together are the key that finds the row. There is no field
    // for text, so a text cell cannot have a listed difference.
    QString code;
    int builtIn;
    // Compared with == against the row's number, so write the same literal as in the table:
    // 45356.396 matches only 45356.396, not a rounded form of it.
    double number;
    QString libreOffice;
    // Points at a string literal, which lives as long as the program, so the entry may outlive the
    // function that made it. A string built at run time would dangle here. It is read as UTF-8
    // when a mismatch is reported.
    const char *reason;
    // Comes last and has a default because the helper in differences() does not set it. Entries
    // made there therefore match only rows of the 1900 date system.
    bool date1904 = false;
};

QList<Difference> differences()
{
    // Shortens the entries below. A built-in format passes {} as its code, a null pointer that
    // becomes an empty string and so equals the empty code of a row made by builtIn().
    const auto d = [](const char16_t *code, int id, double number, const char16_t *libreOffice,
                      const char *reason) {
        return Difference{QString::fromUtf16(code), id, number, QString::fromUtf16(libreOffice),
                          reason};
    };
    const char *shortDate = "a Chinese Excel's short date is yyyy/m/d; LibreOffice's is its "
                            "locale's (m/d/yyyy in English, yyyy-m-d in Chinese)";
    const char *yen = "a Chinese Windows' currency sign is ¥ (U+00A5); LibreOffice's Chinese "
                      "locale has the full-width ￥ (U+FFE5)";
    // Traced on the table: serial 1 is 1900/1/1 here and 1899/12/31 in LibreOffice, and serial 60
    // is 1900/2/29 against 1900/2/28. From serial 61 both show 1900/3/1, so that row needs no
    // entry.
    const char *day0 = "LibreOffice counts from 1899/12/30 and has no 1900/2/29, so it is a day "
                       "early before 1900/3/1; Excel counts 1900 as a leap year, day 0 is 1900/1/0";
    // For these two serials the table's expected text is the plain number, "-1" and "2958466", and
    // not the hashes a sheet would display, since the row is compared with what NumberFormat
    // returns.
    const char *hashes = "Excel shows #### for a date before day 0 or after 9999/12/31, which "
                         "NumberFormat shows as the number";
    // Each entry has to match a row of the table, or libreOffice() reports it as left over. When a
    // row's code or number changes, its entry here changes with it.
    return {
        d(u"General", -1, 1234567890123456, u"1234567890123456",
          "Excel keeps 15 significant digits"),
        d(u"General", -1, 1e20, u"1E+020", "LibreOffice writes a three-digit exponent"),
        d(u"General", -1, 1.5e20, u"1.5E+020", "LibreOffice writes a three-digit exponent"),
        d(u"General", -1, 1e-5, u"0.00001", "Excel's General shows 1E-05 for numbers below 10^-4"),
        d(u"0", -1, -0.4, u"0", "Excel keeps the sign of a negative number rounded to zero"),
        d(u"0.#", -1, 5, u"5", "Excel keeps the decimal point when no decimal shows"),
        d(u"0!.0,\"万\"", -1, 123456, u"123!.5万",
          "Excel shows the character after ! as it is, as after \\; LibreOffice shows the !"),
        d(u"h:mm:ss", -1, 0.50001, u"12:00:00",
          "Excel rounds a time to the second it shows; LibreOffice cuts the fraction off"),
        d(u"[$-x-sysdate]dddd, mmmm dd, yyyy", -1, 45356, u"45356",
          "newer Excel writes [$-F800] as [$-x-sysdate], which LibreOffice 7.4 does not read"),
        d(u"h:mm am/pm", -1, 0.7, u"4:48 PM", "Excel shows am/pm in the case the code has it"),
        d(u"h:mm A/P", -1, 0.7, u"4:48 p", "Excel shows A/P in the case the code has it"),
        d(u"aaaa", -1, 45356, u"Tuesday",
          "aaaa is a Chinese Excel's weekday name; LibreOffice gives its locale's, here English"),
        d(u"上午/下午h\"时\"mm\"分\"", -1, 0.7, u"0.7",
          "LibreOffice knows 上午/下午 only in its Chinese built-in formats, not in a code"),
        d(u"[DBNum1]General", -1, 1001, u"1001",
          "LibreOffice gives Chinese numerals only in a Chinese locale; a Chinese Excel's is one"),
        d(u"[$-F800]dddd, mmmm dd, yyyy", -1, 45356, u"Tuesday, March 5, 2024",
          "[$-F800] is the system's long date to Excel, on a Chinese Windows yyyy年m月d日; "
          "LibreOffice shows the code after it"),
        d(u"[$-F400]h:mm:ss AM/PM", -1, 0.7, u"04:48:00 PM",
          "[$-F400] is the system's time to Excel, on a Chinese Windows h:mm:ss; LibreOffice "
          "shows the code after it"),
        d(u"yyyy/m/d", -1, 0, u"1899/12/30", day0),
        d(u"yyyy/m/d", -1, 1, u"1899/12/31", day0),
        d(u"yyyy/m/d", -1, 59, u"1900/2/27", day0),
        d(u"yyyy/m/d", -1, 60, u"1900/2/28", day0),
        d(u"yyyy/m/d", -1, -1, u"1899/12/29", hashes),
        d(u"yyyy/m/d", -1, 2958466, u"10000/1/1", hashes),
        d({}, 14, 45356, u"3/5/2024", shortDate),
        d({}, 22, 45356.396, u"3/5/2024 9:30", shortDate),
        d({}, 5, -1234, u"￥-1,234", yen),
        d({}, 6, 1234, u"￥1,234", yen),
        d({}, 7, -1234, u"￥-1,234.00", yen),
        d({}, 8, 1234.5, u"￥1,234.50", yen),
        d({}, 42, -1234, u" ￥-1,234 ", yen),
        d({}, 44, 1234.5, u" ￥1,234.50 ", yen),
    };
}

// The built-in formats whose meaning LibreOffice takes from a Chinese locale.
bool isChineseBuiltIn(int id)
{
    // A custom row has id -1 and so falls outside the ranges. Ids 14 and 22 are left out too: they
    // are asked in the English locale, which is why differences() lists 3/5/2024 for id 14 and not
    // a Chinese form.
    return (id >= 5 && id <= 8) || (id >= 27 && id <= 44) || (id >= 50 && id <= 58);
}

// Runs numfmt_oracle.py with `arguments`; its standard output as JSON.
QJsonDocument runOracle(const QStringList &arguments, QString *failure)
{
#ifdef RAFFLE_NUMFMT_ORACLE
    // On failure the result is an empty document and `failure` says why. On success `failure` is
    // left untouched, so the caller passes in an empty string and tests it before using the
    // result.
    QProcess oracle;
    oracle.start(QStringLiteral(RAFFLE_PYTHON3),
                 QStringList{QStringLiteral(RAFFLE_NUMFMT_ORACLE)} + arguments);
    // The wait comes first because exit status and code mean something only once the process has
    // ended. It allows 200 seconds. A program that cannot start, a timeout, a crash and a nonzero
    // exit code all end in this branch, and the fixed start of the message keeps `failure` from
    // being empty even when the script wrote nothing.
    if (!oracle.waitForFinished(200000) || oracle.exitStatus() != QProcess::NormalExit ||
        oracle.exitCode() != 0) {
        *failure = QStringLiteral("numfmt_oracle.py failed: ") +
                   QString::fromUtf8(oracle.readAllStandardError());
        return {};
    }
    // Output that is not valid JSON gives a null document and leaves `failure` empty. The callers
    // notice it because its array is empty: one compares the number of answers, the other the list
    // of shown texts.
    return QJsonDocument::fromJson(oracle.readAllStandardOutput());
#else
    // Both tests that call this skip first when the build has no oracle, since
    // withoutLibreOffice() then gives a reason. This branch keeps such a build compiling and still
    // reports a failure if it is reached.
    Q_UNUSED(arguments);
    *failure = QStringLiteral("no oracle in this build");
    return {};
#endif
}

// Why LibreOffice cannot answer here; nothing when it can.
QString withoutLibreOffice()
{
#ifdef RAFFLE_NUMFMT_ORACLE
    // Only an soffice missing from the search path skips the tests. A Python that cannot be
    // started is a failure, reported by runOracle().
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        return QStringLiteral("soffice is not installed (scripts/setup installs "
                              "libreoffice-calc-nogui)");
    return {};
#else
    return QStringLiteral("LibreOffice's answers are checked in the Linux suite");
#endif
}

} // namespace

// shown() and general() need nothing but NumberFormat. The last two slots also need LibreOffice
// and skip without it, so the expected texts are still checked on a machine that lacks it. The
// slots share no members and each builds its own data, so any of them can run alone.
class TestNumberFormat : public QObject
{
    Q_OBJECT

private slots:
    void shown_data();
    void shown();
    void general_data();
    void general();
    void libreOffice();
    void libreOfficeSaved();
};

void TestNumberFormat::shown_data()
{
    QTest::addColumn<Row>("row");
    // One data row for each case, so a mismatch is reported under its own name and the remaining
    // cases still run.
    for (const Row &row : rows())
        QTest::newRow(qPrintable(row.name())) << row;
}

void TestNumberFormat::shown()
{
    QFETCH(Row, row);
    // The comparison is exact, blanks included: 5 under 0_);(0) must give "5 " with the space that
    // _) reserves.
    QCOMPARE(row.shown(), row.excel);
}

void TestNumberFormat::general_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("general");
    // The text expected for 1001 under the code. As a date, 1001 is 1902/9/27: 1900 counts 366
    // days and 1901 has 365, which makes 731, and day 270 of 1902 is 27 September.
    QTest::addColumn<QString>("shown");

    QTest::newRow("General") << "General" << true << "1001";
    QTest::newRow("any case") << "general" << true << "1001";
    // A cell whose format code is empty counts as General, the same as one that names it.
    QTest::newRow("an empty code") << "" << true << "1001";
    // The number looks the same as under plain General, yet the code is not General as isGeneral()
    // means it. This row keeps the two questions apart.
    QTest::newRow("General with a colour") << "[Blue]General" << false << "1001";
    // The "e" of General is no year; a real date is.
    QTest::newRow("a date") << "yyyy/m/d" << false << "1902/9/27";
}

void TestNumberFormat::general()
{
    QFETCH(QString, code);
    QFETCH(bool, general);
    QFETCH(QString, shown);
    const NumberFormat format(code);
    QCOMPARE(format.isGeneral(), general);
    QCOMPARE(format.formatNumber(1001), shown);
}

void TestNumberFormat::libreOffice()
{
    if (const QString why = withoutLibreOffice(); !why.isEmpty())
        QSKIP(qPrintable(why));
    // Removed with its contents when the function returns, also when a check fails on the way. It
    // has to outlive the oracle's run, which is given a path inside it and the directory itself.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Built once and kept, because the cells sent, the answers received and the rows compared are
    // matched by position.
    const QList<Row> table = rows();
    QJsonArray cells;
    for (const Row &row : table) {
        QJsonObject cell;
        // A cell carries either an id or a code, by the same test that Row::format() uses, so
        // LibreOffice and NumberFormat are asked about the same format.
        if (row.builtIn >= 0)
            cell[QStringLiteral("id")] = row.builtIn;
        else
            cell[QStringLiteral("code")] = row.code;
        // The JSON type tells the two kinds of cell apart: text such as "00123" goes as a string
        // and keeps its zeros, a number goes as a number.
        cell[QStringLiteral("value")] = row.isText ? QJsonValue(row.text) : QJsonValue(row.number);
        cell[QStringLiteral("date1904")] = row.date1904;
        cell[QStringLiteral("locale")] =
            isChineseBuiltIn(row.builtIn) ? QStringLiteral("zh_CN") : QStringLiteral("en_US");
        cells.append(cell);
    }
    QFile input(dir.filePath(QStringLiteral("cells.json")));
    QVERIFY(input.open(QIODevice::WriteOnly));
    input.write(QJsonDocument(cells).toJson());
    // Closing writes out what QFile still holds in its buffer. The oracle opens the file by name
    // from another process and could otherwise read an incomplete list.
    input.close();

    QString failure;
    const QJsonArray shown = runOracle({input.fileName(), dir.path()}, &failure).array();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Guards the indexing below: answer i belongs to row i only if there is one answer for each
    // row.
    QCOMPARE(shown.size(), table.size());

    // Each row shows in NumberFormat as in LibreOffice, but for the known
    // differences, where LibreOffice gives the answer listed and NumberFormat
    // Excel's.
    const QList<Difference> known = differences();
    // Mismatches are gathered and reported together at the end, so a single run of the slow oracle
    // shows all of them.
    QStringList wrong;
    // One flag for each known difference, set when a row matches it, so that entries without a row
    // can be found after the loop.
    QList<bool> used(known.size(), false);
    for (qsizetype i = 0; i < table.size(); ++i) {
        const Row &row = table[i];
        const QString libreOffice = shown[i].toString(), ours = row.shown();
        const Difference *difference = nullptr;
        // Runs through the whole list without stopping at a match, so every entry that fits the
        // row is marked as used; if several fit, the last one decides.
        for (qsizetype k = 0; k < known.size(); ++k) {
            const Difference &d = known[k];
            // Text rows are excluded because their number is 0: a text row would otherwise match
            // an entry for the value 0 under the same code. Exact comparison of the doubles works
            // since both sides come from the same literals.
            if (!row.isText && d.code == row.code && d.builtIn == row.builtIn &&
                d.number == row.number && d.date1904 == row.date1904) {
                // Points into `known`, which is const and outlives the loop, so the pointer stays
                // valid for the checks below.
                difference = &d;
                used[k] = true;
            }
        }
        // Without an entry the two programs must agree: 2.5 under the code 0 has to be "3" in
        // both. The strings go in through one arg() call, which replaces them in a single pass, so
        // a % in a format code is not taken for a place marker.
        if (!difference && libreOffice != ours)
            wrong << QStringLiteral("%1: LibreOffice \"%2\", NumberFormat \"%3\"")
                         .arg(row.name(), libreOffice, ours);
        // With an entry both sides are still pinned. For -0.4 under the code 0, LibreOffice must
        // say "0" and NumberFormat "-0"; if LibreOffice began to say "-0", the row would fail
        // until its entry is removed.
        if (difference && (libreOffice != difference->libreOffice || ours != row.excel))
            wrong << QStringLiteral("%1: LibreOffice \"%2\" (\"%3\" expected: %4), "
                                    "NumberFormat \"%5\" (Excel's \"%6\" expected)")
                         .arg(row.name(), libreOffice, difference->libreOffice,
                              QString::fromUtf8(difference->reason), ours, row.excel);
    }
    for (qsizetype k = 0; k < known.size(); ++k) {
        // An entry nobody used means its row was removed or edited. Reporting it keeps the list of
        // differences in step with the table.
        if (!used[k])
            wrong << QStringLiteral("a difference without its row: %1 %2 | %3")
                         .arg(known[k].code)
                         .arg(known[k].builtIn)
                         .arg(known[k].number);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
}

// A list LibreOffice saved as a workbook: its default style is the custom
// code "General" under id 164, which must show numbers as they are.
void TestNumberFormat::libreOfficeSaved()
{
    if (const QString why = withoutLibreOffice(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString failure;
    // The mode --saved takes only a directory. It answers with a list of objects, read below by
    // their id, code and value.
    const QJsonArray cells = runOracle({QStringLiteral("--saved"), dir.path()}, &failure).array();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // `shown` checks the formatting and `codes` checks the premise: without an id 164 with the
    // code General among the cells, the right numbers would prove nothing about that case.
    QStringList shown, codes;
    for (const QJsonValue &value : cells) {
        const QJsonObject cell = value.toObject();
        const QJsonValue code = cell[QStringLiteral("code")];
        // A cell with a string code is formatted by that code, even if its id is known. When the
        // code is absent or not a string, the id alone picks a built-in format.
        const NumberFormat format = code.isString()
                                        ? NumberFormat(code.toString())
                                        : NumberFormat::builtIn(cell[QStringLiteral("id")].toInt());
        shown << format.formatNumber(cell[QStringLiteral("value")].toDouble());
        codes
            << QStringLiteral("%1 %2").arg(cell[QStringLiteral("id")].toInt()).arg(code.toString());
    }
    // Comparing whole lists fixes the order and the count as well, so an empty or shortened answer
    // fails here.
    QCOMPARE(shown, (QStringList{QStringLiteral("1001"), QStringLiteral("1.5"),
                                 QStringLiteral("1002"), QStringLiteral("88")}));
    // What made the reader take these numbers for dates.
    QVERIFY2(codes.contains(QStringLiteral("164 General")), qPrintable(codes.join(u',')));
}

// No widget is used, so a core application is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestNumberFormat)
#include "tst_numberformat.moc"
