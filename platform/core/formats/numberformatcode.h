#pragma once

// The parts of a parsed number format code, shared by the parser and the
// code that shows numbers and dates through it. Private to numberformat*.cpp.

#include "platform/core/formats/numberformat.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace plat::numfmt {

// --- The parsed code ------------------------------------------------------

enum class Kind : quint8 {
    Literal,  // shown as it is
    Digit,    // a digit placeholder: 0, # or ?
    Point,    // the decimal point
    Exponent, // E+, E-, e+ or e-
    Slash,    // a fraction's bar
    Comma,    // until the section is read whole: a thousands separator, a scale or text
    Text,     // @
    General,
    Year,
    Month,
    MonthOrMinute, // until the section is read whole
    Day,
    Weekday, // aaa, aaaa
    Hour,
    Minute,
    Second,
    SecondFraction, // .0 to .000 after the seconds
    ElapsedHours,   // [h]
    ElapsedMinutes, // [m]
    ElapsedSeconds, // [s]
    AmPm,
};

// Where a digit placeholder stands in a number.
enum class Zone : quint8 { Integer, Decimals, Exponent, Whole, Numerator, Denominator };

struct Token
{
    Kind kind = Kind::Literal;
    Zone zone = Zone::Integer;
    char16_t placeholder = 0; // a Digit's 0, # or ?
    int count = 0;            // a date code's letters; a Digit's place in its zone from the left
    QString text;             // a Literal's text, an Exponent's letters, AmPm's morning
    QString afternoon;
};

inline bool isDateKind(Kind kind)
{
    return kind >= Kind::Year && kind <= Kind::AmPm;
}

enum class Numerals : quint8 { Arabic, Lower, Upper }; // [DBNum1] 一二三, [DBNum2] 壹贰叁

struct Condition
{
    enum Op : quint8 { None, Less, LessEqual, Greater, GreaterEqual, Equal, NotEqual };
    Op op = None;
    double limit = 0;

    bool holds(double v) const
    {
        switch (op) {
        case None:
            return true;
        case Less:
            return v < limit;
        case LessEqual:
            return v <= limit;
        case Greater:
            return v > limit;
        case GreaterEqual:
            return v >= limit;
        case Equal:
            return v == limit;
        case NotEqual:
            return v != limit;
        }
        return true;
    }
};

struct Section
{
    QList<Token> tokens;
    Condition condition;
    bool date = false;
    bool hasText = false; // an @
    bool chinese = false; // a Chinese locale: [$-804], [$-404]...
    Numerals numerals = Numerals::Arabic;

    // A number: how many placeholders each zone has, and what scales it.
    int integers = 0, decimals = 0, exponents = 0, wholes = 0, numerators = 0, denominators = 0;
    int fixedDenominator = 0; // "?/8"
    bool grouping = false, scientific = false, fraction = false;
    int engineering = 0; // "##0.0E+0": the exponent a multiple of this
    int percents = 0, thousands = 0;
    bool showsNumber = false; // a placeholder or General: otherwise no minus sign either

    // A date or time.
    bool hasTime = false;
    bool twelveHour = false;
    int secondDecimals = 0;
};

// The code's sections, split at the semicolons outside quotes and brackets.
QList<QStringView> splitSections(QStringView code);
// One section, read in one pass over its characters.
Section parseSection(QStringView code);

// A number section's text for the magnitude `v`, with a minus sign when
// `negative`.
QString numberText(const Section &s, double v, bool negative);
// A date section's text for the serial day `serial`.
QString dateText(const Section &s, double serial, bool date1904);

// Chinese numerals ([DBNum1], [DBNum2]): digit by digit, or counted with
// their units; `shortTens` says 十二 for 12 (as a date's month and day are
// shown) rather than 一十二.
void putDigitByDigit(QString &out, QStringView digits, Numerals numerals);
void putCounted(QString &out, quint64 n, Numerals numerals, bool shortTens = false);
QString chineseNumerals(const QString &shown, Numerals numerals);

} // namespace plat::numfmt
