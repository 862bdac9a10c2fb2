#include "draw/resultsfile.h"

#include "draw/resultslist.h"
#include "platform/core/rules/clock.h"

namespace draw {

namespace {

// Appends `text` to `out` with every line break in it made CR LF.
void appendLines(QString &out, QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
        case u'\r':
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
            out += u"\r\n";
            break;
        case u'\n':
        case QChar::ParagraphSeparator:
        case 0xFDD0: // the marks a text document puts at a frame's start
        case 0xFDD1: // and end
            out += u"\r\n";
            break;
        default:
            out += c;
        }
    }
}

} // namespace

QString resultsFileText(const QString &when, const ResultsList &results)
{
    QString text;
    appendLines(text, QStringLiteral("抽奖结果\n时间:"));
    appendLines(text, when);
    appendLines(text, QStringLiteral("\n=============================\n"));
    for (const ResultEntry &entry : results.entries()) {
        appendLines(text, entry.text);
        text += u"\r\n";
    }
    return text;
}

QString proposedResultsName(const QString &when)
{
    QString name = QStringLiteral("抽奖结果") + when;
    name.remove(u':');
    name.remove(u' ');
    return plat::fileNameSafe(name);
}

} // namespace draw
