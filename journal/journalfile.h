#pragma once

#include <QJsonObject>
#include <QString>

#include <vector>

namespace journal {

// A journal file as read back, line by line: what parses, and which lines
// did not. Lines are numbered from 1, as an editor shows them.
struct JournalFile
{
    struct Line
    {
        int number = 0;
        QJsonObject event;
        QString name() const { return event.value(QStringLiteral("event")).toString(); }
    };

    bool opened = false;
    QString error; // why it could not be opened
    std::vector<Line> events;
    std::vector<int> badLines; // lines that are not a JSON object
    bool lastLineCut = false;  // the last line has no line break: cut short
};

JournalFile readJournalFile(const QString &path);

} // namespace journal
