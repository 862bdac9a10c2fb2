#include "platform/core/formats/numberformat.h"

#include "platform/core/formats/numberformatcode.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace plat {

using namespace numfmt;

struct NumberFormat::Code
{
    QList<Section> numbers; // positive; negative; zero (fewer when the code has fewer)
    Section text;
    bool hasTextSection = false;
};

namespace {

QString sectionText(const Section &s, double value, bool negative, bool date1904)
{
    if (s.date) {
        // Excel shows "####" for a date before its first day or after 9999/12/31.
        if (!(value >= 0) || value >= (date1904 ? 2957004 : 2958466))
            return NumberFormat::generalText(negative ? value : std::fabs(value));
        return dateText(s, value, date1904);
    }
    const QString shown = numberText(s, std::fabs(value), negative && s.showsNumber);
    return s.numerals == Numerals::Arabic || s.scientific ? shown
                                                          : chineseNumerals(shown, s.numerals);
}

// The condition that sends a number to section `i`. Without one of its own,
// Excel's: the first section takes what is not negative (only what is positive
// when a third takes zero), the second what is negative, or everything else
// when the first has a condition of the code's own.
Condition conditionOf(const QList<Section> &sections, qsizetype i)
{
    if (sections[i].condition.op != Condition::None)
        return sections[i].condition;
    if (sections.size() == 1)
        return {};
    if (i == 0)
        return {sections.size() == 2 ? Condition::GreaterEqual : Condition::Greater, 0};
    if (sections[0].condition.op != Condition::None && sections.size() == 2)
        return {};
    return {Condition::Less, 0};
}

// Excel's built-in formats as a Chinese Excel has them.
struct BuiltIn
{
    int id;
    const char16_t *code;
};

const BuiltIn BuiltIns[] = {
    {1, u"0"},
    {2, u"0.00"},
    {3, u"#,##0"},
    {4, u"#,##0.00"},
    {5, u"¥#,##0;¥-#,##0"},
    {6, u"¥#,##0;[Red]¥-#,##0"},
    {7, u"¥#,##0.00;¥-#,##0.00"},
    {8, u"¥#,##0.00;[Red]¥-#,##0.00"},
    {9, u"0%"},
    {10, u"0.00%"},
    {11, u"0.00E+00"},
    {12, u"# ?/?"},
    {13, u"# ?\?/?\?"},
    {14, u"yyyy/m/d"},
    {15, u"d-mmm-yy"},
    {16, u"d-mmm"},
    {17, u"mmm-yy"},
    {18, u"h:mm AM/PM"},
    {19, u"h:mm:ss AM/PM"},
    {20, u"h:mm"},
    {21, u"h:mm:ss"},
    {22, u"yyyy/m/d h:mm"},
    {27, u"yyyy\"年\"m\"月\""},
    {28, u"m\"月\"d\"日\""},
    {29, u"m\"月\"d\"日\""},
    {30, u"m-d-yy"},
    {31, u"yyyy\"年\"m\"月\"d\"日\""},
    {32, u"h\"时\"mm\"分\""},
    {33, u"h\"时\"mm\"分\"ss\"秒\""},
    {34, u"上午/下午h\"时\"mm\"分\""},
    {35, u"上午/下午h\"时\"mm\"分\"ss\"秒\""},
    {36, u"yyyy\"年\"m\"月\""},
    {37, u"#,##0;-#,##0"},
    {38, u"#,##0;[Red]-#,##0"},
    {39, u"#,##0.00;-#,##0.00"},
    {40, u"#,##0.00;[Red]-#,##0.00"},
    {41, u"_ * #,##0_ ;_ * -#,##0_ ;_ * \"-\"_ ;_ @_ "},
    {42, u"_ ¥* #,##0_ ;_ ¥* -#,##0_ ;_ ¥* \"-\"_ ;_ @_ "},
    {43, u"_ * #,##0.00_ ;_ * -#,##0.00_ ;_ * \"-\"??_ ;_ @_ "},
    {44, u"_ ¥* #,##0.00_ ;_ ¥* -#,##0.00_ ;_ ¥* \"-\"??_ ;_ @_ "},
    {45, u"mm:ss"},
    {46, u"[h]:mm:ss"},
    {47, u"mm:ss.0"},
    {48, u"##0.0E+0"},
    {49, u"@"},
    {50, u"yyyy\"年\"m\"月\""},
    {51, u"m\"月\"d\"日\""},
    {52, u"yyyy\"年\"m\"月\""},
    {53, u"m\"月\"d\"日\""},
    {54, u"m\"月\"d\"日\""},
    {55, u"上午/下午h\"时\"mm\"分\""},
    {56, u"上午/下午h\"时\"mm\"分\"ss\"秒\""},
    {57, u"yyyy\"年\"m\"月\""},
    {58, u"m\"月\"d\"日\""},
};

} // namespace

NumberFormat::NumberFormat() = default;

NumberFormat::NumberFormat(const QString &code)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty() || trimmed.compare(u"General", Qt::CaseInsensitive) == 0)
        return;
    auto parsed = std::make_shared<Code>();
    const QList<QStringView> parts = splitSections(code);
    for (qsizetype i = 0; i < parts.size() && i < 4; ++i) {
        Section section = parseSection(parts[i]);
        // The fourth section, or a last one with "@", is for text.
        if (i == 3 || (i == parts.size() - 1 && section.hasText)) {
            parsed->text = std::move(section);
            parsed->hasTextSection = true;
        } else {
            parsed->numbers.append(std::move(section));
        }
    }
    m_code = std::move(parsed);
}

NumberFormat NumberFormat::builtIn(int id)
{
    for (const BuiltIn &b : BuiltIns) {
        if (b.id == id)
            return NumberFormat(QString::fromUtf16(b.code));
    }
    return NumberFormat();
}

QString NumberFormat::generalText(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // Excel keeps 15 significant digits and shows whole numbers below 10^15
    // in full, without a fraction or an exponent.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15).ptr;
    std::replace(text, end, 'e', 'E'); // "1.5e+20" as Excel writes it: "1.5E+20"
    return QString::fromLatin1(text, end - text);
}

QString NumberFormat::formatNumber(double value, bool date1904) const
{
    if (!m_code || m_code->numbers.isEmpty() || !std::isfinite(value))
        return generalText(value);
    const QList<Section> &sections = m_code->numbers;
    if (conditionOf(sections, 0).holds(value))
        return sectionText(sections[0], value, value < 0, date1904);
    // Only the first section shows a minus sign; the others carry their own.
    if (sections.size() >= 2 && conditionOf(sections, 1).holds(value))
        return sectionText(sections[1], value, false, date1904);
    if (sections.size() >= 3)
        return sectionText(sections[2], value, false, date1904);
    return generalText(value);
}

QString NumberFormat::formatText(const QString &text) const
{
    if (!m_code || !m_code->hasTextSection)
        return text;
    QString out;
    for (const Token &t : m_code->text.tokens) {
        if (t.kind == Kind::Literal)
            out += t.text;
        else if (t.kind == Kind::Text || t.kind == Kind::General)
            out += text;
    }
    return out;
}

} // namespace plat
