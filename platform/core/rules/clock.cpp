#include "platform/core/rules/clock.h"

#include "platform/os/nativefile.h"

#include <QRegularExpression>

namespace plat {

namespace {
std::function<QDateTime()> &testClock()
{
    static std::function<QDateTime()> clock;
    return clock;
}
} // namespace

QDateTime now()
{
    return testClock() ? testClock()() : QDateTime::currentDateTime();
}

void setClockForTest(std::function<QDateTime()> clock)
{
    testClock() = std::move(clock);
}

QString dateTimeText(const QDateTime &when, const QLocale &locale)
{
    QString text = locale.toString(when.date(), QLocale::ShortFormat);
    const QTime time = when.time();
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0) {
        // A zone name ("t") in the time format would also end up in file
        // names; the date and time alone say when the draw was saved.
        QString format = locale.timeFormat(QLocale::LongFormat);
        static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b\\s*"));
        format = format.replace(zone, QStringLiteral(" ")).trimmed();
        text += u' ' + locale.toString(time, format);
    }
    return text;
}

QString fileNameSafe(QString name)
{
    static const QString bad = os::forbiddenInFileName();
    for (QChar &c : name) {
        if (bad.contains(c))
            c = u'-';
    }
    return name;
}

} // namespace plat
