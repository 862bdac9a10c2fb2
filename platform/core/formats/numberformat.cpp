#include "platform/core/formats/numberformat.h"

#include <QDate>
#include <QList>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace plat {

namespace {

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

bool isDateKind(Kind kind)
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

} // namespace

struct NumberFormat::Code
{
    QList<Section> numbers; // positive; negative; zero (fewer when the code has fewer)
    Section text;
    bool hasTextSection = false;
};

namespace {

bool startsWith(QStringView s, qsizetype at, QStringView word)
{
    return s.mid(at).startsWith(word, Qt::CaseInsensitive);
}

void addLiteral(QList<Token> &tokens, QStringView text)
{
    if (!tokens.isEmpty() && tokens.last().kind == Kind::Literal)
        tokens.last().text += text;
    else
        tokens.append(Token{Kind::Literal, Zone::Integer, 0, 0, text.toString(), {}});
}

// The inside of [...]: a condition, a colour, elapsed time, a locale or numerals.
// Returns the code a system format ([$-F800]) stands for, otherwise nothing.
QString readBracket(QStringView inside, Section &section)
{
    if (inside.isEmpty())
        return {};
    const QChar first = inside.front();
    if (first == u'<' || first == u'>' || first == u'=') {
        Condition &c = section.condition;
        qsizetype length = 1;
        if (inside.startsWith(u"<=")) {
            c.op = Condition::LessEqual, length = 2;
        } else if (inside.startsWith(u">=")) {
            c.op = Condition::GreaterEqual, length = 2;
        } else if (inside.startsWith(u"<>")) {
            c.op = Condition::NotEqual, length = 2;
        } else {
            c.op = first == u'<'   ? Condition::Less
                   : first == u'>' ? Condition::Greater
                                   : Condition::Equal;
        }
        c.limit = inside.mid(length).trimmed().toDouble();
        return {};
    }
    const QChar letter = first.toLower();
    if ((letter == u'h' || letter == u'm' || letter == u's') &&
        inside.count(first) == inside.size()) {
        const Kind kind = letter == u'h'   ? Kind::ElapsedHours
                          : letter == u'm' ? Kind::ElapsedMinutes
                                           : Kind::ElapsedSeconds;
        section.tokens.append(Token{kind, Zone::Integer, 0, int(inside.size()), {}, {}});
        return {};
    }
    if (first == u'$') {
        // [$symbol-locale]: the symbol is shown; the locale (hex) names the language.
        const qsizetype dash = inside.indexOf(u'-');
        addLiteral(section.tokens, inside.mid(1, dash < 0 ? -1 : dash - 1));
        if (dash >= 0) {
            // A Windows locale id, or a language tag as newer Excel writes them.
            const QStringView locale = inside.mid(dash + 1);
            bool isId = false;
            const uint id = locale.toUInt(&isId, 16) & 0xFFFF;
            // The system's long date and time, as a Chinese Windows has them.
            if (isId ? id == 0xF800 : locale.compare(u"x-sysdate", Qt::CaseInsensitive) == 0)
                return QStringLiteral(u"yyyy\"年\"m\"月\"d\"日\"");
            if (isId ? id == 0xF400 : locale.compare(u"x-systime", Qt::CaseInsensitive) == 0)
                return QStringLiteral("h:mm:ss");
            section.chinese =
                isId ? (id & 0x3FF) == 0x04 : locale.startsWith(u"zh", Qt::CaseInsensitive);
        }
        return {};
    }
    if (inside.compare(u"DBNum1", Qt::CaseInsensitive) == 0)
        section.numerals = Numerals::Lower;
    else if (inside.compare(u"DBNum2", Qt::CaseInsensitive) == 0)
        section.numerals = Numerals::Upper;
    // Colours ([Red], [Color10]) and anything else change nothing shown.
    return {};
}

void resolveDate(Section &s)
{
    QList<Token> &tokens = s.tokens;
    // m is minutes right after hours or right before seconds, months otherwise.
    const auto neighbour = [&](qsizetype i, int step) -> Kind {
        for (i += step; i >= 0 && i < tokens.size(); i += step) {
            if (isDateKind(tokens[i].kind))
                return tokens[i].kind;
        }
        return Kind::Literal;
    };
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        Token &t = tokens[i];
        if (t.kind != Kind::MonthOrMinute)
            continue;
        const Kind before = neighbour(i, -1), after = neighbour(i, 1);
        const bool minute =
            t.count <= 2 && (before == Kind::Hour || before == Kind::ElapsedHours ||
                             after == Kind::Second || after == Kind::ElapsedSeconds);
        t.kind = minute ? Kind::Minute : Kind::Month;
    }
    QList<Token> resolved;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        Token t = tokens[i];
        const bool afterSeconds =
            !resolved.isEmpty() &&
            (resolved.last().kind == Kind::Second || resolved.last().kind == Kind::ElapsedSeconds);
        if (t.kind == Kind::Point && afterSeconds && i + 1 < tokens.size() &&
            tokens[i + 1].kind == Kind::Digit && tokens[i + 1].placeholder == u'0') {
            int count = 0;
            while (i + 1 < tokens.size() && tokens[i + 1].kind == Kind::Digit &&
                   tokens[i + 1].placeholder == u'0' && count < 3)
                ++i, ++count;
            s.secondDecimals = count;
            resolved.append(Token{Kind::SecondFraction, Zone::Integer, 0, count, {}, {}});
        } else if (t.kind == Kind::Digit) {
            addLiteral(resolved, QStringView(&t.placeholder, 1));
        } else if (t.kind == Kind::Point || t.kind == Kind::Comma || t.kind == Kind::Slash ||
                   t.kind == Kind::Exponent) {
            addLiteral(resolved, t.kind == Kind::Point   ? u"."
                                 : t.kind == Kind::Comma ? u","
                                 : t.kind == Kind::Slash ? u"/"
                                                         : QStringView(t.text));
        } else if (t.kind != Kind::Text && t.kind != Kind::General) {
            s.twelveHour = s.twelveHour || t.kind == Kind::AmPm;
            s.hasTime = s.hasTime || t.kind >= Kind::Hour;
            if (t.kind == Kind::Literal)
                addLiteral(resolved, t.text);
            else
                resolved.append(t);
        }
    }
    tokens = resolved;
}

void resolveNumber(Section &s)
{
    QList<Token> &tokens = s.tokens;
    // A fraction: digits, a bar, then digits or a number ("# ?/?", "?/8").
    qsizetype bar = -1;
    for (qsizetype i = 1; i < tokens.size() && bar < 0; ++i) {
        if (tokens[i].kind == Kind::Slash && tokens[i - 1].kind == Kind::Digit)
            bar = i;
    }
    if (bar >= 0) {
        // A denominator written out: "?/8", or "?/10", whose 0 reads as a placeholder.
        QString fixed;
        while (bar + 1 < tokens.size()) {
            Token &next = tokens[bar + 1];
            if (next.kind == Kind::Literal && !next.text.isEmpty() && next.text.front().isDigit() &&
                (!fixed.isEmpty() || next.text.front() != u'0')) {
                qsizetype digits = 0;
                while (digits < next.text.size() && next.text[digits].isDigit())
                    ++digits;
                fixed += next.text.left(digits);
                next.text.remove(0, digits);
                if (!next.text.isEmpty())
                    break;
            } else if (next.kind != Kind::Digit || next.placeholder != u'0' || fixed.isEmpty()) {
                break;
            } else {
                fixed += u'0';
            }
            tokens.removeAt(bar + 1);
        }
        s.fixedDenominator = fixed.toInt();
        s.fraction = s.fixedDenominator > 0 ||
                     (bar + 1 < tokens.size() && tokens[bar + 1].kind == Kind::Digit);
    }
    qsizetype numeratorStart = bar;
    while (s.fraction && numeratorStart > 0 && tokens[numeratorStart - 1].kind == Kind::Digit)
        --numeratorStart;

    Zone zone = s.fraction ? Zone::Whole : Zone::Integer;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        Token &t = tokens[i];
        switch (t.kind) {
        case Kind::Digit:
            s.showsNumber = true;
            if (s.fraction)
                zone = i >= bar ? Zone::Denominator : i >= numeratorStart ? Zone::Numerator : zone;
            t.zone = zone;
            switch (zone) {
            case Zone::Integer:
                if (s.integers == 0 && t.placeholder != u'0')
                    s.engineering = 1; // decided below, once the count is known
                t.count = s.integers++;
                break;
            case Zone::Decimals:
                t.count = s.decimals++;
                break;
            case Zone::Exponent:
                t.count = s.exponents++;
                break;
            case Zone::Whole:
                t.count = s.wholes++;
                break;
            case Zone::Numerator:
                t.count = s.numerators++;
                break;
            case Zone::Denominator:
                t.count = s.denominators++;
                break;
            }
            break;
        case Kind::Point:
            if (zone == Zone::Integer)
                zone = Zone::Decimals;
            else
                t = Token{Kind::Literal, Zone::Integer, 0, 0, QStringLiteral("."), {}};
            break;
        case Kind::Exponent:
            if ((zone == Zone::Integer || zone == Zone::Decimals) && i + 1 < tokens.size() &&
                tokens[i + 1].kind == Kind::Digit) {
                zone = Zone::Exponent;
                s.scientific = true;
            } else {
                t.kind = Kind::Literal;
            }
            break;
        case Kind::Slash:
            if (i != bar || !s.fraction)
                t = Token{Kind::Literal, Zone::Integer, 0, 0, QStringLiteral("/"), {}};
            break;
        case Kind::Text:
            s.hasText = true;
            break;
        case Kind::General:
            s.showsNumber = true;
            break;
        default:
            break;
        }
    }
    s.engineering = s.scientific && s.engineering && s.integers > 1 ? s.integers : 0;

    // A comma between integer placeholders groups thousands; one right after
    // the last placeholder divides by a thousand; any other is text.
    QList<Token> resolved;
    bool digitBefore = false;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        if (t.kind != Kind::Comma) {
            digitBefore = digitBefore || (t.kind == Kind::Digit && t.zone == Zone::Integer);
            if (t.kind == Kind::Literal)
                addLiteral(resolved, t.text);
            else
                resolved.append(t);
            continue;
        }
        bool digitAfter = false;
        for (qsizetype j = i + 1; j < tokens.size() && !digitAfter; ++j)
            digitAfter = tokens[j].kind == Kind::Digit && tokens[j].zone == Zone::Integer;
        if (digitBefore && digitAfter && !s.fraction) {
            s.grouping = true;
        } else if (!resolved.isEmpty() &&
                   (resolved.last().kind == Kind::Digit || s.thousands > 0) &&
                   (i + 1 == tokens.size() || tokens[i + 1].kind != Kind::Digit)) {
            ++s.thousands;
        } else {
            addLiteral(resolved, u",");
        }
    }
    tokens = resolved;
}

Section parseSection(QStringView code)
{
    Section section;
    QList<Token> &tokens = section.tokens;
    const qsizetype n = code.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = code[i].unicode();
        // The letters of one date code: "yyyy", "mm".
        const auto run = [&]() {
            const char16_t lower = QChar::toLower(c);
            qsizetype j = i;
            while (j < n && QChar::toLower(code[j].unicode()) == lower)
                ++j;
            const int count = int(j - i);
            i = j - 1;
            return count;
        };
        const auto add = [&](Kind kind, int count = 0) {
            tokens.append(Token{kind, Zone::Integer, 0, count, {}, {}});
        };
        switch (c) {
        case u'"': {
            qsizetype end = code.indexOf(u'"', i + 1);
            if (end < 0)
                end = n;
            addLiteral(tokens, code.mid(i + 1, end - i - 1));
            i = end;
            break;
        }
        case u'\\':
        case u'!': // as Excel reads it: "0!.0,\"万\"" shows 123456 as 12.3万
            if (i + 1 < n)
                addLiteral(tokens, code.mid(++i, 1));
            break;
        case u'_': // room for the next character: one space in a cell of no particular width
            ++i;
            addLiteral(tokens, u" ");
            break;
        case u'*': // fill to the cell's width: nothing without one
            ++i;
            break;
        case u'[': {
            qsizetype end = code.indexOf(u']', i + 1);
            if (end < 0)
                end = n;
            const QString system = readBracket(code.mid(i + 1, end - i - 1), section);
            if (!system.isEmpty())
                return parseSection(system);
            i = end;
            break;
        }
        case u'0':
        case u'#':
        case u'?':
            tokens.append(Token{Kind::Digit, Zone::Integer, c, 0, {}, {}});
            break;
        case u'.':
            add(Kind::Point);
            break;
        case u',':
            add(Kind::Comma);
            break;
        case u'%':
            ++section.percents;
            addLiteral(tokens, u"%");
            break;
        case u'/':
            add(Kind::Slash);
            break;
        case u'@':
            add(Kind::Text);
            break;
        case u'E':
        case u'e':
            if (i + 1 < n && (code[i + 1] == u'+' || code[i + 1] == u'-')) {
                tokens.append(
                    Token{Kind::Exponent, Zone::Integer, 0, 0, code.mid(i, 2).toString(), {}});
                ++i;
            } else if (c == u'e') {
                run();
                add(Kind::Year, 4); // the year of the era: in Gregorian, the year
            } else {
                addLiteral(tokens, code.mid(i, 1));
            }
            break;
        case u'y':
        case u'Y':
            add(Kind::Year, run());
            break;
        case u'm':
        case u'M':
            add(Kind::MonthOrMinute, run());
            break;
        case u'd':
        case u'D':
            add(Kind::Day, run());
            break;
        case u'h':
        case u'H':
            add(Kind::Hour, run());
            break;
        case u's':
        case u'S':
            add(Kind::Second, run());
            break;
        case u'a':
        case u'A':
            if (startsWith(code, i, u"AM/PM") || startsWith(code, i, u"A/P")) {
                // Shown in the letters' case: "am/pm" gives "pm", "A/P" gives "P".
                const qsizetype length = startsWith(code, i, u"A/P") ? 1 : 2;
                tokens.append(Token{Kind::AmPm, Zone::Integer, 0, 0, code.mid(i, length).toString(),
                                    code.mid(i + length + 1, length).toString()});
                i += 2 * length;
            } else if (const int count = run(); count >= 3) {
                add(Kind::Weekday, count);
            } else {
                addLiteral(tokens, code.mid(i + 1 - count, count));
            }
            break;
        case u'上':
            if (startsWith(code, i, u"上午/下午")) {
                tokens.append(Token{Kind::AmPm, Zone::Integer, 0, 0, QStringLiteral(u"上午"),
                                    QStringLiteral(u"下午")});
                i += 4;
            } else {
                addLiteral(tokens, code.mid(i, 1));
            }
            break;
        case u'G':
        case u'g':
            if (startsWith(code, i, u"General")) {
                add(Kind::General);
                i += 6;
            } else if (startsWith(code, i, u"G/通用格式")) { // as a Chinese Excel names it
                add(Kind::General);
                i += 5;
            } else {
                addLiteral(tokens, code.mid(i, 1));
            }
            break;
        default:
            addLiteral(tokens, code.mid(i, 1));
            break;
        }
    }
    section.date = std::any_of(tokens.cbegin(), tokens.cend(),
                               [](const Token &t) { return isDateKind(t.kind); });
    if (section.date)
        resolveDate(section);
    else
        resolveNumber(section);
    return section;
}

// The code's sections, split at the semicolons outside quotes and brackets.
QList<QStringView> splitSections(QStringView code)
{
    QList<QStringView> sections;
    qsizetype start = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            i = end < 0 ? code.size() : end;
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            i = end < 0 ? code.size() : end;
        } else if (c == u'\\' || c == u'!' || c == u'_' || c == u'*') {
            ++i;
        } else if (c == u';') {
            sections.append(code.mid(start, i - start));
            start = i + 1;
        }
    }
    sections.append(code.mid(start));
    return sections;
}

// --- Numbers ----------------------------------------------------------------

// A number's 15 significant decimal digits, as Excel keeps them:
// 0.d[0]d[1]...d[n-1] x 10^exp, without trailing zeros; n is 0 for zero.
struct Digits
{
    char d[24] = {};
    int n = 0;
    int exp = 0;

    explicit Digits(double v) // v >= 0 and finite
    {
        if (v == 0)
            return;
        char text[40];
        const auto end =
            std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, 14).ptr;
        // "d.ddddddddddddddde+XX"
        const char *e = std::find(text, end, 'e');
        d[n++] = text[0];
        for (const char *p = text + 2; p < e; ++p)
            d[n++] = *p;
        const char *power = e + 1 + (e[1] == '+');
        std::from_chars(power, end, exp);
        exp += 1;
        trim();
    }

    char at(int i) const { return i >= 0 && i < n ? d[i] : '0'; }
    int integerDigits() const { return exp > 0 ? exp : 0; }

    // Rounded, half away from zero, to `decimals` digits after the point.
    void round(int decimals)
    {
        const int keep = exp + decimals;
        if (keep >= n)
            return;
        if (keep < 0) {
            n = 0;
            return;
        }
        const bool up = d[keep] >= '5';
        n = keep;
        if (up) {
            int i = n - 1;
            while (i >= 0 && d[i] == '9')
                --i;
            if (i < 0) {
                d[0] = '1';
                n = 1;
                ++exp;
            } else {
                ++d[i];
                n = i + 1;
            }
        }
        trim();
    }

    void trim()
    {
        while (n > 0 && d[n - 1] == '0')
            --n;
        if (n == 0)
            exp = 0;
    }
};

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
    const int power = places - 1 - t.count;
    const auto put = [&](int p) {
        out += QLatin1Char(digits.at(length - 1 - p));
        if (grouping && isGrouped(p))
            out += u',';
    };
    if (t.count == 0) {
        for (int p = length - 1; p > power; --p)
            put(p);
    }
    if (power < length) {
        put(power);
    } else if (t.placeholder == u'0') {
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
    if (t.count == last)
        t.placeholder = u'0';
    return t;
}

QString fractionText(const Section &s, double v, bool negative)
{
    if (v >= 1e15) // past what a fraction could show
        return NumberFormat::generalText(negative ? -v : v);
    double whole = 0, part = v;
    if (s.wholes > 0) {
        whole = std::floor(v);
        part = v - whole;
    }
    qint64 numerator = 0, denominator = s.fixedDenominator;
    if (denominator > 0) {
        numerator = std::llround(part * double(denominator));
    } else {
        qint64 largest = 1;
        for (int i = 0; i < std::min(s.denominators, 4); ++i)
            largest *= 10;
        const auto [n, d] = nearestFraction(part, largest - 1);
        numerator = n, denominator = d;
    }
    if (s.wholes > 0 && numerator == denominator)
        whole += 1, numerator = 0;
    // A whole number shows no fraction: blanks as wide as one.
    const bool blank = s.wholes > 0 && numerator == 0;
    const Digits wholeDigits(whole), numeratorDigits{double(numerator)};
    const QString denominatorText = QString::number(denominator);

    QString out;
    if (negative)
        out += u'-';
    for (const Token &t : s.tokens) {
        if (t.kind == Kind::Literal) {
            out += t.text;
        } else if (t.kind == Kind::Slash) {
            const QString fixed = s.fixedDenominator > 0 ? denominatorText : QString();
            out += blank ? QString(fixed.size() + 1, u' ') : u'/' + fixed;
        } else if (t.kind == Kind::Digit && t.zone == Zone::Whole) {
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

QString numberText(const Section &s, double v, bool negative)
{
    for (int i = 0; i < s.percents; ++i)
        v *= 100;
    for (int i = 0; i < s.thousands; ++i)
        v /= 1000;
    if (!std::isfinite(v))
        return NumberFormat::generalText(v);
    if (s.fraction)
        return fractionText(s, v, negative);

    Digits digits(v);
    int exponent = 0;
    if (s.scientific && digits.n > 0) {
        // One integer digit, or as many as "##0" has with the exponent a multiple of three.
        const auto exponentFor = [&](int exp) {
            if (s.engineering == 0)
                return exp - 1;
            const int power = exp - 1; // of the first significant digit
            return (power >= 0 ? power / s.engineering
                               : -((-power + s.engineering - 1) / s.engineering)) *
                   s.engineering;
        };
        exponent = exponentFor(digits.exp);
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
    const int integerLength = digits.integerDigits();
    int lastDecimal = s.decimals - 1;
    while (lastDecimal >= 0 && digits.at(digits.exp + lastDecimal) == '0')
        --lastDecimal;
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

const char16_t LowerDigits[] = u"〇一二三四五六七八九";
const char16_t UpperDigits[] = u"零壹贰叁肆伍陆柒捌玖";
const char16_t LowerUnits[] = u"十百千";
const char16_t UpperUnits[] = u"拾佰仟";

void putDigitByDigit(QString &out, QStringView digits, Numerals numerals)
{
    const char16_t *names = numerals == Numerals::Upper ? UpperDigits : LowerDigits;
    for (const QChar c : digits)
        out += c.isDigit() ? QChar(names[c.unicode() - u'0']) : c;
}

// 1001 as 一千〇一 or 壹仟零壹; `shortTens` says 十二 for 12 (as a date's
// month and day are shown) rather than 一十二.
void putCounted(QString &out, quint64 n, Numerals numerals, bool shortTens = false)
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
    const qsizetype start = out.size();
    int groups[3] = {int(n % 10000), int(n / 10000 % 10000), int(n / 100000000)};
    bool zero = false, started = false;
    for (int g = 2; g >= 0; --g) {
        const int group = groups[g];
        if (group == 0) {
            zero = started;
            continue;
        }
        if (started && group < 1000)
            zero = true;
        for (int k = 3, scale = 1000; k >= 0; --k, scale /= 10) {
            const int digit = group / scale % 10;
            if (digit == 0) {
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
            const bool point = shown[i] == u'.' && i + 1 < shown.size() && shown[i + 1].isDigit() &&
                               i > 0 && shown[i - 1].isDigit();
            out += !point ? shown[i] : numerals == Numerals::Upper ? QChar(u'点') : QChar(u'．');
            ++i;
            continue;
        }
        const bool decimals = i > 0 && shown[i - 1] == u'.';
        QString run;
        for (; i < shown.size() && (shown[i].isDigit() || shown[i] == u','); ++i) {
            if (shown[i] != u',')
                run += shown[i];
        }
        if (decimals || run.size() > 16)
            putDigitByDigit(out, run, numerals);
        else
            putCounted(out, run.toULongLong(), numerals);
    }
    return out;
}

// --- Dates and times --------------------------------------------------------

const char *const MonthNames[] = {"January",   "February", "March",    "April",
                                  "May",       "June",     "July",     "August",
                                  "September", "October",  "November", "December"};
const char *const DayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                "Thursday", "Friday", "Saturday"};
const char16_t ChineseDays[] = u"日一二三四五六";

struct Moment
{
    int year, month, day, weekday; // weekday 0 for Sunday
    int hour, minute, second, fraction;
    qint64 totalSeconds;
};

// The serial's day and time, Excel's way: the 1900 system counts 1900 as a
// leap year, as Lotus 1-2-3 did, so day 60 is 1900/2/29 and day 0 1900/1/0.
Moment momentOf(double serial, bool date1904, const Section &s)
{
    qint64 scale = 1;
    for (int i = 0; i < s.secondDecimals; ++i)
        scale *= 10;
    // Rounded to the time shown, so 23:59:59.7 shows as the next day's 0:00:00;
    // a date alone is the day the moment falls on.
    const double exact = serial * 86400.0 * double(scale);
    const auto units = s.hasTime ? std::llround(exact) : qint64(std::floor(exact + 1e-4));
    Moment m{};
    m.totalSeconds = units / scale;
    m.fraction = int(units % scale);
    const qint64 days = m.totalSeconds / 86400;
    const int inDay = int(m.totalSeconds % 86400);
    m.hour = inDay / 3600;
    m.minute = inDay / 60 % 60;
    m.second = inDay % 60;
    // Excel's weekdays follow its calendar, 29 February 1900 included.
    m.weekday = int((days + (date1904 ? 1462 : 0) + 6) % 7);
    if (!date1904 && days == 0) {
        m.year = 1900, m.month = 1, m.day = 0;
    } else if (!date1904 && days == 60) {
        m.year = 1900, m.month = 2, m.day = 29;
    } else {
        static const qint64 day0of1900 = QDate(1899, 12, 31).toJulianDay();
        static const qint64 day0of1904 = QDate(1904, 1, 1).toJulianDay();
        const qint64 julian = date1904 ? day0of1904 + days : day0of1900 + days - (days > 60);
        QDate::fromJulianDay(julian).getDate(&m.year, &m.month, &m.day);
    }
    return m;
}

void putNumber(QString &out, qint64 n, int width)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    for (auto i = end - digits; i < width; ++i)
        out += u'0';
    out += QLatin1String(digits, end - digits);
}

QString dateText(const Section &s, double serial, bool date1904)
{
    const Moment m = momentOf(serial, date1904, s);
    const bool chineseNumerals = s.numerals != Numerals::Arabic;
    // A field's number; in Chinese numerals the year digit by digit, the rest counted.
    const auto put = [&](QString &out, qint64 n, int width, Kind kind) {
        if (!chineseNumerals) {
            putNumber(out, n, width);
        } else if (kind == Kind::Year) {
            QString digits;
            putNumber(digits, n, width);
            putDigitByDigit(out, digits, s.numerals);
        } else {
            putCounted(out, quint64(n), s.numerals, kind == Kind::Month || kind == Kind::Day);
        }
    };
    QString out;
    out.reserve(24);
    for (const Token &t : s.tokens) {
        switch (t.kind) {
        case Kind::Literal:
            out += t.text;
            break;
        case Kind::Year:
            if (t.count <= 2)
                put(out, m.year % 100, 2, Kind::Year);
            else
                put(out, m.year, 4, Kind::Year);
            break;
        case Kind::Month:
            if (t.count <= 2) {
                put(out, m.month, t.count, Kind::Month);
            } else if (s.chinese) {
                if (t.count == 3)
                    out += QString::number(m.month);
                else
                    putCounted(out, quint64(m.month), Numerals::Lower, true);
                if (t.count <= 4)
                    out += u'月';
            } else {
                const QLatin1String name(MonthNames[m.month - 1]);
                out += t.count == 3 ? name.left(3) : t.count == 5 ? name.left(1) : name;
            }
            break;
        case Kind::Day:
            if (t.count <= 2) {
                put(out, m.day, t.count, Kind::Day);
            } else if (s.chinese) {
                if (t.count > 3)
                    out += QStringLiteral(u"星期");
                out += QChar(ChineseDays[m.weekday]);
            } else {
                const QLatin1String name(DayNames[m.weekday]);
                out += t.count == 3 ? name.left(3) : name;
            }
            break;
        case Kind::Weekday:
            if (t.count > 3)
                out += QStringLiteral(u"星期");
            out += QChar(ChineseDays[m.weekday]);
            break;
        case Kind::Hour:
            put(out, s.twelveHour ? (m.hour + 11) % 12 + 1 : m.hour, std::min(t.count, 2),
                Kind::Hour);
            break;
        case Kind::Minute:
            put(out, m.minute, std::min(t.count, 2), Kind::Minute);
            break;
        case Kind::Second:
            put(out, m.second, std::min(t.count, 2), Kind::Second);
            break;
        case Kind::SecondFraction:
            out += u'.';
            putNumber(out, m.fraction, t.count);
            break;
        case Kind::ElapsedHours:
            put(out, m.totalSeconds / 3600, t.count, Kind::ElapsedHours);
            break;
        case Kind::ElapsedMinutes:
            put(out, m.totalSeconds / 60, t.count, Kind::ElapsedMinutes);
            break;
        case Kind::ElapsedSeconds:
            put(out, m.totalSeconds, t.count, Kind::ElapsedSeconds);
            break;
        case Kind::AmPm: {
            const bool morning = m.hour < 12;
            if (s.chinese && t.text.compare(u"AM", Qt::CaseInsensitive) == 0)
                out += morning ? QStringLiteral(u"上午") : QStringLiteral(u"下午");
            else
                out += morning ? t.text : t.afternoon;
            break;
        }
        default:
            break;
        }
    }
    return out;
}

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
