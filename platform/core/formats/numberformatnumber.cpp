/*
 * Writes a magnitude as text through a parsed number section, and turns digits into Chinese
 * numerals. numberText scales the value, reduces it to decimal digits, rounds those and then walks
 * the tokens, where a placeholder picks its digit by its zone and place; a fraction section
 * branches off to fractionText after the scaling. The sign travels apart from the value, which
 * must not be negative. Zones, places and counts have to be those parseSection set, since they
 * decide which digit goes where. The numeral functions at the end work on digits or finished text
 * and serve dates too.
 */
#include "platform/core/formats/numberformatcode.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace plat::numfmt {

namespace {

// --- Numbers ----------------------------------------------------------------

// A number's 15 significant decimal digits, as Excel keeps them:
// 0.d[0]d[1]...d[n-1] x 10^exp, without trailing zeros; n is 0 for zero.
struct Digits
{
    // Held as characters, with the point in front of d[0]: 123.45 is "12345" with exp 3, and 0.05
    // is "5" with exp -1.
    char d[24] = {};
    int n = 0;
    int exp = 0;

    explicit Digits(double v) // v >= 0 and finite
    {
        // The defaults, n 0 and exp 0, already stand for zero.
        if (v == 0)
            return;
        char text[40];
        // Precision 14 means one digit before the point and 14 after it. Going through 15 decimal
        // digits drops binary noise: 0.1 + 0.2 becomes just "3".
        const auto end =
            std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, 14).ptr;
        // "d.ddddddddddddddde+XX"
        const char *e = std::find(text, end, 'e');
        d[n++] = text[0];
        // Starts at text + 2 to step over the point.
        for (const char *p = text + 2; p < e; ++p)
            d[n++] = *p;
        // from_chars takes a minus sign but not a plus, so the plus is skipped.
        const char *power = e + 1 + (e[1] == '+');
        std::from_chars(power, end, exp);
        // The scientific form has one digit before the point, this one none: 1234.5 is written
        // with e+03 and kept with exp 4.
        exp += 1;
        trim();
    }

    // Places outside the kept digits read as '0', so callers may ask for leading or trailing
    // places without a bounds check.
    char at(int i) const { return i >= 0 && i < n ? d[i] : '0'; }
    int integerDigits() const { return exp > 0 ? exp : 0; }

    // Rounded, half away from zero, to `decimals` digits after the point.
    void round(int decimals)
    {
        // How many leading digits survive. 1.005 to two decimals keeps 1 + 2 = 3 of "1005"; the
        // '5' after them rounds it up to 1.01.
        const int keep = exp + decimals;
        if (keep >= n)
            return;
        // Even the first digit lies below the rounding place: 0.04 to no decimals has keep -1 and
        // becomes zero.
        if (keep < 0) {
            n = 0;
            return;
        }
        const bool up = d[keep] >= '5';
        n = keep;
        if (up) {
            int i = n - 1;
            // Nines turn to zeros and pass the carry on to their left.
            while (i >= 0 && d[i] == '9')
                --i;
            // Nothing was left to take the carry: 9.96 to one decimal becomes "1" with exp 2,
            // which is 10. With keep 0, 0.6 becomes 1 the same way.
            if (i < 0) {
                d[0] = '1';
                n = 1;
                ++exp;
            } else {
                ++d[i];
                // Cuts off the nines that became zeros.
                n = i + 1;
            }
        }
        trim();
    }

    // Keeps the rule that the last kept digit is not '0', and gives a value rounded away to
    // nothing the same form as zero.
    void trim()
    {
        while (n > 0 && d[n - 1] == '0')
            --n;
        if (n == 0)
            exp = 0;
    }
};

// A comma follows the digit of 10^3, 10^6 and so on, but not the units digit.
bool isGrouped(int power)
{
    return power > 0 && power % 3 == 0;
}

// The placeholder `t` of a right-aligned run of `places` (integer part,
// exponent, numerator): it shows the digit of its power of ten, the first one
// also every digit the run has no room for.
void putAligned(QString &out, const Token &t, int places, const Digits &digits, int length,
                bool grouping)
{
    // In "#,##0" the run has 4 places, so its first placeholder stands for 10^3 and its last for
    // 10^0.
    const int power = places - 1 - t.count;
    const auto put = [&](int p) {
        out += QLatin1Char(digits.at(length - 1 - p));
        if (grouping && isGrouped(p))
            out += u',';
    };
    // 1234567 through "#,##0": the first placeholder writes "1,23" here and "4," below, and the
    // other three write "567".
    if (t.count == 0) {
        for (int p = length - 1; p > power; --p)
            put(p);
    }
    if (power < length) {
        put(power);
    } else if (t.placeholder == u'0') {
        // A padding zero is grouped like a real digit: 12 through "0,000" is "0,012".
        out += u'0';
        if (grouping && isGrouped(power))
            out += u',';
    } else if (t.placeholder == u'?') {
        out += u' ';
    }
}

void putPadding(QString &out, char16_t placeholder)
{
    if (placeholder == u'0')
        out += u'0';
    else if (placeholder == u'?')
        out += u' ';
}

// The fraction nearest to `part` whose denominator is at most `largest`.
std::pair<qint64, qint64> nearestFraction(double part, qint64 largest)
{
    // 0/1 is the fraction to beat. The error must be strictly smaller to replace it, so of equal
    // fractions the lowest denominator wins: 0.5 is 1/2, not 2/4.
    qint64 bestNumerator = 0, bestDenominator = 1;
    double bestError = part;
    for (qint64 denominator = 1; denominator <= largest; ++denominator) {
        const auto numerator = std::llround(part * double(denominator));
        const double error = std::fabs(part - double(numerator) / double(denominator));
        if (error < bestError) {
            bestError = error, bestNumerator = numerator, bestDenominator = denominator;
            if (error == 0)
                break;
        }
    }
    return {bestNumerator, bestDenominator};
}

// A zero shows as "0" in its last place (`last`) even where that is a "#".
Token zeroShown(Token t, int last)
{
    // Places count from 0, so a `last` of -1 matches none and leaves the token as it was.
    if (t.count == last)
        t.placeholder = u'0';
    return t;
}

QString fractionText(const Section &s, double v, bool negative)
{
    if (v >= 1e15) // past what a fraction could show
        return NumberFormat::generalText(negative ? -v : v);
    double whole = 0, part = v;
    // Without whole placeholders the numerator carries the entire value: 2.5 through "?/?" is 5/2.
    if (s.wholes > 0) {
        whole = std::floor(v);
        part = v - whole;
    }
    qint64 numerator = 0, denominator = s.fixedDenominator;
    if (denominator > 0) {
        // A written-out denominator is not reduced: 0.5 through "?/8" is 4/8.
        numerator = std::llround(part * double(denominator));
    } else {
        // One to four placeholders allow denominators up to 9, 99, 999 or 9999. More placeholders
        // do not widen the search, which bounds its cost.
        qint64 largest = 1;
        for (int i = 0; i < std::min(s.denominators, 4); ++i)
            largest *= 10;
        const auto [n, d] = nearestFraction(part, largest - 1);
        numerator = n, denominator = d;
    }
    // A part that rounds to one moves into the whole number: 2.99 through "# ?/?" finds 1/1 and
    // shows as 3.
    if (s.wholes > 0 && numerator == denominator)
        whole += 1, numerator = 0;
    // A whole number shows no fraction: blanks as wide as one.
    const bool blank = s.wholes > 0 && numerator == 0;
    // Braces, because numeratorDigits(double(numerator)) would declare a function.
    const Digits wholeDigits(whole), numeratorDigits{double(numerator)};
    const QString denominatorText = QString::number(denominator);

    QString out;
    if (negative)
        out += u'-';
    for (const Token &t : s.tokens) {
        if (t.kind == Kind::Literal) {
            out += t.text;
        } else if (t.kind == Kind::Slash) {
            // The parser took a written-out denominator out of the tokens, so it is shown together
            // with its bar.
            const QString fixed = s.fixedDenominator > 0 ? denominatorText : QString();
            out += blank ? QString(fixed.size() + 1, u' ') : u'/' + fixed;
        } else if (t.kind == Kind::Digit && t.zone == Zone::Whole) {
            // With the fraction blank, a zero still needs a digit: 0 through "# ?/?" shows "0" and
            // blanks.
            putAligned(out, zeroShown(t, whole == 0 && blank ? s.wholes - 1 : -1), s.wholes,
                       wholeDigits, wholeDigits.integerDigits(), s.grouping);
        } else if (t.kind == Kind::Digit && t.zone == Zone::Numerator) {
            if (blank)
                out += u' ';
            else
                putAligned(out, zeroShown(t, numerator == 0 ? s.numerators - 1 : -1), s.numerators,
                           numeratorDigits, numeratorDigits.integerDigits(), false);
        } else if (t.kind == Kind::Digit && t.zone == Zone::Denominator) {
            // Left-aligned: its digits first, then the placeholders' blanks.
            if (blank)
                out += u' ';
            else if (t.count < denominatorText.size())
                out += t.count == s.denominators - 1 ? denominatorText.mid(t.count)
                                                     : denominatorText.mid(t.count, 1);
            else
                putPadding(out, t.placeholder);
        } else if (t.kind == Kind::General) {
            out += NumberFormat::generalText(v);
        }
    }
    return out;
}

} // namespace

QString numberText(const Section &s, double v, bool negative)
{
    // Scaling comes before rounding, so 0.256 through "0%" is 25.6 and shows as 26%.
    for (int i = 0; i < s.percents; ++i)
        v *= 100;
    for (int i = 0; i < s.thousands; ++i)
        v /= 1000;
    // Percent scaling can overflow to infinity, which Digits cannot take.
    if (!std::isfinite(v))
        return NumberFormat::generalText(v);
    if (s.fraction)
        return fractionText(s, v, negative);

    Digits digits(v);
    int exponent = 0;
    // Zero has no first significant digit, so its exponent stays 0.
    if (s.scientific && digits.n > 0) {
        // One integer digit, or as many as "##0" has with the exponent a multiple of three.
        const auto exponentFor = [&](int exp) {
            if (s.engineering == 0)
                return exp - 1;
            // Rounds down to a multiple, also below zero, where plain division would round up.
            // With a step of 3, 12345 has power 4 and gets exponent 3 (12.3E+3); 0.0123 has power
            // -2 and gets -3 (12.3E-3).
            const int power = exp - 1; // of the first significant digit
            return (power >= 0 ? power / s.engineering
                               : -((-power + s.engineering - 1) / s.engineering)) *
                   s.engineering;
        };
        exponent = exponentFor(digits.exp);
        // Moving exp divides the digits by that power of ten, so the decimals are rounded in the
        // form that is shown.
        digits.exp -= exponent;
        digits.round(s.decimals);
        // 9.999 rounded to 10.00: one more in the exponent.
        const int moved = exponentFor(digits.exp + exponent) - exponent;
        if (moved > 0) {
            exponent += moved;
            digits.exp -= moved;
        }
    } else {
        digits.round(s.decimals);
    }
    // Taken after rounding, which can add a digit: 9.96 has one integer digit but shows as 10.0.
    const int integerLength = digits.integerDigits();
    // Finds the last decimal that is not zero; placeholders past it only pad. 1.5 shows as "1.50"
    // through "0.00" but as "1.5" through "0.0##".
    int lastDecimal = s.decimals - 1;
    while (lastDecimal >= 0 && digits.at(digits.exp + lastDecimal) == '0')
        --lastDecimal;
    // The magnitude only; the Exponent token writes the sign.
    const Digits exponentDigits(std::fabs(double(exponent)));

    QString out;
    out.reserve(16);
    if (negative)
        out += u'-';
    for (const Token &t : s.tokens) {
        switch (t.kind) {
        case Kind::Literal:
            out += t.text;
            break;
        case Kind::Point:
            // A code without integer placeholders (".00") still shows the integer part.
            if (s.integers == 0) {
                for (int i = 0; i < integerLength; ++i)
                    out += QLatin1Char(digits.at(i));
            }
            out += u'.';
            break;
        case Kind::Exponent:
            out += t.text.front();
            // "E-" shows a sign just for negative exponents, "E+" for both.
            if (exponent < 0)
                out += u'-';
            else if (t.text.back() == u'+')
                out += u'+';
            break;
        case Kind::Digit:
            if (t.zone == Zone::Integer)
                putAligned(out, t, s.integers, digits, integerLength, s.grouping);
            else if (t.zone == Zone::Exponent)
                putAligned(out, t, s.exponents, exponentDigits, exponentDigits.integerDigits(),
                           false);
            else if (t.count <= lastDecimal)
                out += QLatin1Char(digits.at(digits.exp + t.count));
            else
                putPadding(out, t.placeholder);
            break;
        // General takes the scaled value: 0.5 through "General%" is 50%.
        case Kind::General:
            out += NumberFormat::generalText(v);
            break;
        default:
            break;
        }
    }
    return out;
}

// --- Chinese numerals -------------------------------------------------------

namespace {

// Indexed by digit, and the units below by power of ten less one. Each character must be a single
// UTF-16 unit for that to hold.
const char16_t LowerDigits[] = u"〇一二三四五六七八九";
const char16_t UpperDigits[] = u"零壹贰叁肆伍陆柒捌玖";
const char16_t LowerUnits[] = u"十百千";
const char16_t UpperUnits[] = u"拾佰仟";

} // namespace

void putDigitByDigit(QString &out, QStringView digits, Numerals numerals)
{
    const char16_t *names = numerals == Numerals::Upper ? UpperDigits : LowerDigits;
    // The index is the character less u'0', so the digits must be ASCII ones. Other characters
    // pass through unchanged.
    for (const QChar c : digits)
        out += c.isDigit() ? QChar(names[c.unicode() - u'0']) : c;
}

// 1001 as 一千〇一 or 壹仟零壹.
void putCounted(QString &out, quint64 n, Numerals numerals, bool shortTens)
{
    const char16_t *names = numerals == Numerals::Upper ? UpperDigits : LowerDigits;
    const char16_t *units = numerals == Numerals::Upper ? UpperUnits : LowerUnits;
    if (n >= 1000000000000ULL) { // past the 亿 of 亿: digit by digit
        putDigitByDigit(out, QString::number(n), numerals);
        return;
    }
    if (n == 0) {
        out += QChar(names[0]);
        return;
    }
    // `out` may already hold text, so shortTens must know where this number begins.
    const qsizetype start = out.size();
    // Chinese counts in groups of four digits: 123456789 splits into 6789, 2345 (万) and 1 (亿).
    int groups[3] = {int(n % 10000), int(n / 10000 % 10000), int(n / 100000000)};
    // `zero` means a 〇 is owed before the next digit, so a run of zeros gives one; `started` keeps
    // leading zeros silent.
    bool zero = false, started = false;
    for (int g = 2; g >= 0; --g) {
        const int group = groups[g];
        if (group == 0) {
            // An empty group shows no unit but owes a zero: 100000001 is 一亿〇一.
            zero = started;
            continue;
        }
        // A gap at the top of a later group owes one too: 10500 is 一万〇五百.
        if (started && group < 1000)
            zero = true;
        for (int k = 3, scale = 1000; k >= 0; --k, scale /= 10) {
            const int digit = group / scale % 10;
            if (digit == 0) {
                // Zeros at the end of a group are not spoken: 1100 is 一千一百.
                zero = zero || (started && k > 0 && group % scale != 0);
                continue;
            }
            if (zero)
                out += QChar(names[0]);
            zero = false;
            out += QChar(names[digit]);
            if (k > 0)
                out += QChar(units[k - 1]);
            started = true;
        }
        zero = false;
        if (g == 2)
            out += u'亿';
        else if (g == 1)
            out += u'万';
    }
    // 12 was written as 一十二; dropping its first character leaves 十二.
    if (shortTens && n >= 10 && n < 20)
        out.remove(start, 1);
}

// A number section's text in Chinese numerals: its integer part counted, its
// decimals digit by digit after a full-width point.
QString chineseNumerals(const QString &shown, Numerals numerals)
{
    QString out;
    out.reserve(shown.size() * 2);
    for (qsizetype i = 0; i < shown.size();) {
        if (!shown[i].isDigit()) {
            // A full stop between two digits is the decimal point; any other one is kept as text.
            const bool point = shown[i] == u'.' && i + 1 < shown.size() && shown[i + 1].isDigit() &&
                               i > 0 && shown[i - 1].isDigit();
            out += !point ? shown[i] : numerals == Numerals::Upper ? QChar(u'点') : QChar(u'．');
            ++i;
            continue;
        }
        const bool decimals = i > 0 && shown[i - 1] == u'.';
        QString run;
        // Grouping commas are dropped: "1,234.50" becomes 一千二百三十四．五〇.
        for (; i < shown.size() && (shown[i].isDigit() || shown[i] == u','); ++i) {
            if (shown[i] != u',')
                run += shown[i];
        }
        // At most 16 digits go to toULongLong, well within 64 bits.
        if (decimals || run.size() > 16)
            putDigitByDigit(out, run, numerals);
        else
            putCounted(out, run.toULongLong(), numerals);
    }
    return out;
}

} // namespace plat::numfmt
