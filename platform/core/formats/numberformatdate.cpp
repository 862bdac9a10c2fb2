/*
 * Writes a serial day as text by walking the tokens of a parsed date section. The serial is first
 * turned into one set of calendar and clock fields, rounded to the finest unit the section shows,
 * and the date and time tokens then read from that set, so a carry at midnight reaches the date as
 * well as the hour. The section must come from parseSection, which tells months from minutes and
 * sets hasTime, twelveHour and secondDecimals.
 */
#include "platform/core/formats/numberformatcode.h"

#include <QDate>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace plat::numfmt {

namespace {

// --- Dates and times --------------------------------------------------------

const char *const MonthNames[] = {"January",   "February", "March",    "April",
                                  "May",       "June",     "July",     "August",
                                  "September", "October",  "November", "December"};
const char *const DayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                "Thursday", "Friday", "Saturday"};
const char16_t ChineseDays[] = u"日一二三四五六";

struct Moment
{
    // Serial 1 of the 1900 system gives weekday (1 + 6) % 7 = 0, a Sunday; day 0 of the 1904
    // system gives (1462 + 6) % 7 = 5, a Friday.
    int year, month, day, weekday; // weekday 0 for Sunday
    int hour, minute, second, fraction;
    // Counted from serial 0 and not cut at a day: 1.5 is 129600, which [h] shows as 36.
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
    // The added 1e-4 second keeps a product that lands a hair below midnight from falling back a
    // day. The truncating divisions below need a serial of zero or more.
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
    // QDate can hold neither this day nor 29 February 1900, so both are filled in by hand.
    if (!date1904 && days == 0) {
        m.year = 1900, m.month = 1, m.day = 0;
    } else if (!date1904 && days == 60) {
        m.year = 1900, m.month = 2, m.day = 29;
    } else {
        static const qint64 day0of1900 = QDate(1899, 12, 31).toJulianDay();
        static const qint64 day0of1904 = QDate(1904, 1, 1).toJulianDay();
        // Serials past 60 step back one for the extra leap day: 61 is 31 December 1899 plus 60
        // days, 1 March 1900.
        const qint64 julian = date1904 ? day0of1904 + days : day0of1900 + days - (days > 60);
        QDate::fromJulianDay(julian).getDate(&m.year, &m.month, &m.day);
    }
    return m;
}

// `width` is a minimum: 7 in width 2 is "07", while 123 stays "123".
void putNumber(QString &out, qint64 n, int width)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    for (auto i = end - digits; i < width; ++i)
        out += u'0';
    out += QLatin1String(digits, end - digits);
}

} // namespace

QString dateText(const Section &s, double serial, bool date1904)
{
    const Moment m = momentOf(serial, date1904, s);
    // Inside this function the name hides the chineseNumerals() function.
    const bool chineseNumerals = s.numerals != Numerals::Arabic;
    // A field's number; in Chinese numerals the year digit by digit, the rest counted.
    const auto put = [&](QString &out, qint64 n, int width, Kind kind) {
        if (!chineseNumerals) {
            putNumber(out, n, width);
        } else if (kind == Kind::Year) {
            QString digits;
            // Padded before it is converted, so "yy" for 2005 gives 〇五.
            putNumber(digits, n, width);
            putDigitByDigit(out, digits, s.numerals);
        } else {
            // Counted numerals have no leading zeros, so the width is dropped.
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
                // March is 3月 for mmm, 三月 for mmmm and 三 for mmmmm.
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
            // Midnight and noon show as 12: (0 + 11) % 12 + 1 = 12, while 13 gives 1.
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
            // Zero-padded to its places, so 5 with two decimals is .05, and in Arabic digits
            // whatever the section's numerals.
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
            // A/P arrives with the text "A", so it keeps its letters even under a Chinese locale.
            if (s.chinese && t.text.compare(u"AM", Qt::CaseInsensitive) == 0)
                out += morning ? QStringLiteral(u"上午") : QStringLiteral(u"下午");
            else
                out += morning ? t.text : t.afternoon;
            break;
        }
        // resolveDate leaves only literals and date kinds, each handled above.
        default:
            break;
        }
    }
    return out;
}

} // namespace plat::numfmt
