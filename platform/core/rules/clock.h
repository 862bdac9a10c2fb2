#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <functional>

namespace plat {

// The current local date and time. Tests may pin it.
QDateTime now();
void setClockForTest(std::function<QDateTime()> clock); // empty: the real clock

// A date and time as the locale writes it: the short date format, then a
// space and the long time format unless the time is exactly midnight. The
// time zone some locales put in their long time format is left out.
QString dateTimeText(const QDateTime &when, const QLocale &locale = QLocale());

// `name` made fit to stand as a file name: characters a file name cannot
// hold become "-".
QString fileNameSafe(QString name);

} // namespace plat
