#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

namespace journal {

// The most a journal file may hold, in bytes. A run writes a few hundred
// bytes a winner, so no real journal comes near it; anything larger is not
// one of the program's journals and is refused before it is read, as is
// anything that is not a regular file (a pipe would block the start, a
// device would never end).
inline constexpr qint64 JournalCapacity = qint64(256) * 1024 * 1024;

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
    bool empty = false; // opened, but holds no byte
    std::vector<Line> events;
    std::vector<int> badLines; // lines that are not a JSON object
    bool lastLineCut = false;  // the last line has no line break: cut short
};

JournalFile readJournalFile(const QString &path);

// After a write failure a run's journal goes on in a new file whose first
// event, "continued", names the file before it: one journal in pieces.
struct JournalPiece
{
    QString path;
    JournalFile file;
};
// `path` and the pieces it continues, oldest first, each looked for by its
// name in the folder of `path`. A piece that cannot be read is the first
// given (not opened): the chain is broken there.
std::vector<JournalPiece> readJournalChain(const QString &path);
// The file name a "continued" event names, or empty when `file` is a
// journal's first piece.
QString continuedFrom(const JournalFile &file);

// A journal's file name as the program gives it: the time its run started,
// "2026-12-16T20-15-03", then "-2", "-3"... for runs started in the same
// second (and for a clock set back: see DrawJournal), and ".jsonl". Nothing
// else in the folder counts as a journal.
struct JournalName
{
    QString stem;   // the time part
    int number = 1; // 1 for a name without a number
    friend bool operator<(const JournalName &a, const JournalName &b)
    {
        return a.stem != b.stem ? a.stem < b.stem : a.number < b.number;
    }
};
// Checked by hand: this runs on the journal's thread too, where a
// QRegularExpression leaves Qt a per-thread JIT stack that crashes the static
// Windows build at the thread's exit.
std::optional<JournalName> journalName(const QString &fileName);

} // namespace journal
