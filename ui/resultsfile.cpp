/*
 * Both strings are built from the caller's time text; only the file name loses its colons and
 * spaces.
 */
#include "resultsfile.h"

#include "clock.h"

QString resultsFileText(const QString &when, const QString &results)
{
    return QStringLiteral("抽奖结果\n时间:") + when + QStringLiteral("\n=============================\n")
           + results;
}

QString proposedResultsName(const QString &when)
{
    QString name = QStringLiteral("抽奖结果") + when;
    name.remove(u':');
    name.remove(u' ');
    return plat::fileNameSafe(name);
}
