/*
 * Reads a number format code into sections of tokens ready for display. splitSections cuts the
 * code at its semicolons; parseSection then reads one section in a single pass, with readBracket
 * taking what stands in square brackets. That pass leaves some tokens undecided, since the meaning
 * of an m, a comma, a point or a bar depends on what surrounds it. One date token makes the whole
 * section a date, and either resolveDate or resolveNumber then rewrites the list, fixing kinds,
 * zones and counts that the display code relies on without checking them again.
 */
#include "platform/core/formats/numberformatcode.h"

namespace plat::numfmt {

namespace {

// mid() past the end gives an empty view, so callers need no length check.
bool startsWith(QStringView s, qsizetype at, QStringView word)
{
    return s.mid(at).startsWith(word, Qt::CaseInsensitive);
}

// Neighbouring literals are merged into one token. Empty text after another kind still adds a
// token, as "[$-804]" does, so readers of the list must allow for an empty literal.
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
        // The two-character operators are tried first; otherwise "<=100" would be read as "<" with
        // "=100" for its limit.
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
        // Text that is not a number gives a limit of 0.
        c.limit = inside.mid(length).trimmed().toDouble();
        return {};
    }
    const QChar letter = first.toLower();
    // The bracket must repeat one letter in one case: "[hh]" is elapsed time, "[Hh]" is not.
    if ((letter == u'h' || letter == u'm' || letter == u's') &&
        inside.count(first) == inside.size()) {
        const Kind kind = letter == u'h'   ? Kind::ElapsedHours
                          : letter == u'm' ? Kind::ElapsedMinutes
                                           : Kind::ElapsedSeconds;
        // The letter count becomes the least number of digits shown.
        section.tokens.append(Token{kind, Zone::Integer, 0, int(inside.size()), {}, {}});
        return {};
    }
    if (first == u'$') {
        // [$symbol-locale]: the symbol is shown; the locale (hex) names the language.
        const qsizetype dash = inside.indexOf(u'-');
        // "[$¥-804]" has its dash at 2, so one character, ¥, is shown. Without a dash the length
        // -1 takes the rest.
        addLiteral(section.tokens, inside.mid(1, dash < 0 ? -1 : dash - 1));
        if (dash >= 0) {
            // A Windows locale id, or a language tag as newer Excel writes them.
            const QStringView locale = inside.mid(dash + 1);
            bool isId = false;
            // Just the low 16 bits are compared. When the text is not hex, isId is false and it is
            // matched as a language tag instead.
            const uint id = locale.toUInt(&isId, 16) & 0xFFFF;
            // The system's long date and time, as a Chinese Windows has them.
            if (isId ? id == 0xF800 : locale.compare(u"x-sysdate", Qt::CaseInsensitive) == 0)
                return QStringLiteral(u"yyyy\"年\"m\"月\"d\"日\"");
            if (isId ? id == 0xF400 : locale.compare(u"x-systime", Qt::CaseInsensitive) == 0)
                return QStringLiteral("h:mm:ss");
            // The low ten bits are the primary language, so 0x804 and 0x404 both give 0x04. A
            // later locale bracket in the same section overrides an earlier one.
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

// Settles the tokens of a date section: first month or minute, then a second pass that joins
// fractions of a second and turns number parts into text.
void resolveDate(Section &s)
{
    QList<Token> &tokens = s.tokens;
    // m is minutes right after hours or right before seconds, months otherwise.
    const auto neighbour = [&](qsizetype i, int step) -> Kind {
        // Literals and separators between date codes are stepped over, so in "h:mm" the hour is
        // next to mm despite the colon.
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
        // Going left to right, the code before has already been settled, while the one after may
        // still be undecided.
        const Kind before = neighbour(i, -1), after = neighbour(i, 1);
        // In "h:mm" and "mm:ss" the mm is minutes, in "yyyy-mm" the month. Three letters or more
        // name a month wherever they stand.
        const bool minute =
            t.count <= 2 && (before == Kind::Hour || before == Kind::ElapsedHours ||
                             after == Kind::Second || after == Kind::ElapsedSeconds);
        t.kind = minute ? Kind::Minute : Kind::Month;
    }
    QList<Token> resolved;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        Token t = tokens[i];
        // Looks at the rebuilt list, so the seconds must come directly before the point, with no
        // literal between.
        const bool afterSeconds =
            !resolved.isEmpty() &&
            (resolved.last().kind == Kind::Second || resolved.last().kind == Kind::ElapsedSeconds);
        if (t.kind == Kind::Point && afterSeconds && i + 1 < tokens.size() &&
            tokens[i + 1].kind == Kind::Digit && tokens[i + 1].placeholder == u'0') {
            int count = 0;
            // Takes at most three zeros; a fourth falls through to the next branch and shows as a
            // literal 0. `i` ends on the last zero taken.
            while (i + 1 < tokens.size() && tokens[i + 1].kind == Kind::Digit &&
                   tokens[i + 1].placeholder == u'0' && count < 3)
                ++i, ++count;
            // Also sets the unit that the display code rounds the whole moment to.
            s.secondDecimals = count;
            resolved.append(Token{Kind::SecondFraction, Zone::Integer, 0, count, {}, {}});
        } else if (t.kind == Kind::Digit) {
            // A digit placeholder has no number to show in a date, so its own character is shown.
            addLiteral(resolved, QStringView(&t.placeholder, 1));
        } else if (t.kind == Kind::Point || t.kind == Kind::Comma || t.kind == Kind::Slash ||
                   t.kind == Kind::Exponent) {
            addLiteral(resolved, t.kind == Kind::Point   ? u"."
                                 : t.kind == Kind::Comma ? u","
                                 : t.kind == Kind::Slash ? u"/"
                                                         : QStringView(t.text));
        } else if (t.kind != Kind::Text && t.kind != Kind::General) {
            // One AM/PM anywhere puts all hours of the section on the twelve-hour clock, even
            // those before it.
            s.twelveHour = s.twelveHour || t.kind == Kind::AmPm;
            // Relies on the order of Kind: Hour and the kinds after it are times. A new date kind
            // must go on the right side of Hour.
            s.hasTime = s.hasTime || t.kind >= Kind::Hour;
            if (t.kind == Kind::Literal)
                addLiteral(resolved, t.text);
            else
                resolved.append(t);
        }
    }
    tokens = resolved;
}

// Settles a number section in a fixed order: the fraction bar and its denominator, then zones and
// places, then commas, which need to know where the integer placeholders are.
void resolveNumber(Section &s)
{
    QList<Token> &tokens = s.tokens;
    // A fraction: digits, a bar, then digits or a number ("# ?/?", "?/8").
    qsizetype bar = -1;
    // Starts at 1 because the test looks one token back. The first bar right after a placeholder
    // is taken, and later ones become text.
    for (qsizetype i = 1; i < tokens.size() && bar < 0; ++i) {
        if (tokens[i].kind == Kind::Slash && tokens[i - 1].kind == Kind::Digit)
            bar = i;
    }
    if (bar >= 0) {
        // A denominator written out: "?/8", or "?/10", whose 0 reads as a placeholder.
        // The tokens it takes are removed at once: one by one, a long run of
        // zeros would cost the square of its length.
        QString fixed;
        qsizetype taken = bar + 1;
        for (; taken < tokens.size(); ++taken) {
            Token &next = tokens[taken];
            // "?/16" arrives as the literal "16", and "?/100" as a literal "1" and two 0
            // placeholders. A denominator cannot begin with 0, which would be a placeholder.
            if (next.kind == Kind::Literal && !next.text.isEmpty() && next.text.front().isDigit() &&
                (!fixed.isEmpty() || next.text.front() != u'0')) {
                qsizetype digits = 0;
                while (digits < next.text.size() && next.text[digits].isDigit())
                    ++digits;
                // Literals are merged, so the digits may have text behind them: "8 in" gives 8 and
                // leaves " in" to be shown.
                fixed += next.text.left(digits);
                next.text.remove(0, digits);
                // Stops on this token so that the text left in it is not removed below.
                if (!next.text.isEmpty())
                    break;
            } else if (next.kind != Kind::Digit || next.placeholder != u'0' || fixed.isEmpty()) {
                break;
            } else {
                fixed += u'0';
            }
        }
        tokens.remove(bar + 1, taken - bar - 1);
        // Gives 0 when no denominator was written out; the bar then needs a placeholder right
        // after it to make a fraction.
        s.fixedDenominator = fixed.toInt();
        s.fraction = s.fixedDenominator > 0 ||
                     (bar + 1 < tokens.size() && tokens[bar + 1].kind == Kind::Digit);
    }
    qsizetype numeratorStart = bar;
    while (s.fraction && numeratorStart > 0 && tokens[numeratorStart - 1].kind == Kind::Digit)
        --numeratorStart;

    // The zone moves on as points, exponents and the bar are met, and each placeholder takes the
    // zone in force.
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
                // The place within the zone, from the left, and the zone's running total at once.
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
            // The first point ends the integer part. Any later one, or one in a fraction, is text.
            if (zone == Zone::Integer)
                zone = Zone::Decimals;
            else
                t = Token{Kind::Literal, Zone::Integer, 0, 0, QStringLiteral("."), {}};
            break;
        case Kind::Exponent:
            // An E needs a placeholder right behind it. Otherwise its letters, already in the
            // token's text, are shown as they are.
            if ((zone == Zone::Integer || zone == Zone::Decimals) && i + 1 < tokens.size() &&
                tokens[i + 1].kind == Kind::Digit) {
                zone = Zone::Exponent;
                s.scientific = true;
            } else {
                t.kind = Kind::Literal;
            }
            break;
        case Kind::Slash:
            // Only the fraction's own bar stays a Slash.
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
    // "##0.0E+0" starts with # and has three integer places, so its exponent moves in threes.
    // "0.00E+00" starts with 0 and gets 0, a plain exponent.
    s.engineering = s.scientific && s.engineering && s.integers > 1 ? s.integers : 0;

    // A comma between integer placeholders groups thousands; one right after
    // the last placeholder divides by a thousand; any other is text. Where
    // the last integer placeholder stands is found once, not looked for
    // again from each comma.
    qsizetype lastInteger = -1;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind == Kind::Digit && tokens[i].zone == Zone::Integer)
            lastInteger = i;
    }
    QList<Token> resolved;
    resolved.reserve(tokens.size());
    bool digitBefore = false;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        if (t.kind != Kind::Comma) {
            // From here on an integer placeholder lies to the left, the first half of the test for
            // a grouping comma.
            digitBefore = digitBefore || (t.kind == Kind::Digit && t.zone == Zone::Integer);
            if (t.kind == Kind::Literal)
                addLiteral(resolved, t.text);
            else
                resolved.append(t);
            continue;
        }
        const bool digitAfter = i < lastInteger;
        // The comma itself is dropped; the display code puts commas in by place, so "#,##0" and
        // "#,#0" group alike.
        if (digitBefore && digitAfter && !s.fraction) {
            s.grouping = true;
        } else if (!resolved.isEmpty() &&
                   (resolved.last().kind == Kind::Digit || s.thousands > 0) &&
                   (i + 1 == tokens.size() || tokens[i + 1].kind != Kind::Digit)) {
            // "0!.0,\"万\"" has one: 123456 becomes 123.456, rounds to 123, and the escaped point
            // falls between its two integer places, giving 12.3万.
            ++s.thousands;
        } else {
            addLiteral(resolved, u",");
        }
    }
    tokens = resolved;
}

} // namespace

// Reads a section into provisional tokens, then hands them to one of the two resolvers. It accepts
// any text: what it does not know becomes a literal.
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
            // Counts the letter in either case. `i` is left on the run's last letter, because the
            // loop's own ++i steps past it.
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
            // An unclosed quote runs to the end of the code.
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
            // Steps over the character whose width is meant. `i` may pass the end here, which
            // simply ends the loop.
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
            // A system format replaces the whole section: the tokens and condition read so far,
            // and the rest of the code, are dropped. The codes it returns hold no bracket, so this
            // goes one level deep.
            const QString system = readBracket(code.mid(i + 1, end - i - 1), section);
            if (!system.isEmpty())
                return parseSection(system);
            i = end;
            break;
        }
        case u'0':
        case u'#':
        case u'?':
            // The zone is a placeholder here; resolveNumber sets the real one.
            tokens.append(Token{Kind::Digit, Zone::Integer, c, 0, {}, {}});
            break;
        case u'.':
            add(Kind::Point);
            break;
        case u',':
            add(Kind::Comma);
            break;
        case u'%':
            // A percent sign both scales the value and is shown.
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
            // Tested before the year, since "e+" and "e-" are exponents.
            if (i + 1 < n && (code[i + 1] == u'+' || code[i + 1] == u'-')) {
                tokens.append(
                    Token{Kind::Exponent, Zone::Integer, 0, 0, code.mid(i, 2).toString(), {}});
                ++i;
            } else if (c == u'e') {
                // Called to move `i` past the letters; their number does not matter, as "e" and
                // "ee" both mean a four-digit year.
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
            // Left undecided until the codes on both sides are known.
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
            // Tested before the run of letters, which would otherwise take the A alone and make it
            // a literal.
            if (startsWith(code, i, u"AM/PM") || startsWith(code, i, u"A/P")) {
                // Shown in the letters' case: "am/pm" gives "pm", "A/P" gives "P".
                const qsizetype length = startsWith(code, i, u"A/P") ? 1 : 2;
                tokens.append(Token{Kind::AmPm, Zone::Integer, 0, 0, code.mid(i, length).toString(),
                                    code.mid(i + length + 1, length).toString()});
                // The marker is 2 * length + 1 characters long, and the loop adds the last one: 4
                // + 1 for "AM/PM".
                i += 2 * length;
            } else if (const int count = run(); count >= 3) {
                add(Kind::Weekday, count);
            } else {
                // run() has moved `i` to the last letter, so the text begins at i + 1 - count.
                addLiteral(tokens, code.mid(i + 1 - count, count));
            }
            break;
        case u'上':
            if (startsWith(code, i, u"上午/下午")) {
                tokens.append(Token{Kind::AmPm, Zone::Integer, 0, 0, QStringLiteral(u"上午"),
                                    QStringLiteral(u"下午")});
                // Four more here and one from the loop cover the five characters.
                i += 4;
            } else {
                addLiteral(tokens, code.mid(i, 1));
            }
            break;
        case u'G':
        case u'g':
            // A lone G, or one that begins another word, is text.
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
    // An undecided m counts too, as MonthOrMinute lies within the range isDateKind tests.
    section.date = std::any_of(tokens.cbegin(), tokens.cend(),
                               [](const Token &t) { return isDateKind(t.kind); });
    if (section.date)
        resolveDate(section);
    else
        resolveNumber(section);
    return section;
}

// The views point into `code`, so its string must outlive them. The result has at least one
// section, and "0;" gives a second, empty one.
QList<QStringView> splitSections(QStringView code)
{
    QList<QStringView> sections;
    qsizetype start = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        // Quotes, brackets and escapes must be skipped just as parseSection reads them, or the two
        // would disagree on where a section ends. An unclosed quote or bracket takes the rest of
        // the code.
        if (c == u'"') {
            const qsizetype end = code.indexOf(u'"', i + 1);
            i = end < 0 ? code.size() : end;
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            i = end < 0 ? code.size() : end;
        } else if (c == u'\\' || c == u'!' || c == u'_' || c == u'*') {
            // The next character belongs to the escape, so "\;" does not split.
            ++i;
        } else if (c == u';') {
            sections.append(code.mid(start, i - start));
            start = i + 1;
        }
    }
    // What follows the last semicolon, or the whole code when there is none.
    sections.append(code.mid(start));
    return sections;
}

} // namespace plat::numfmt
