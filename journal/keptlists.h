#pragma once

#include "platform/core/lines/linestore.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The participant lists a journal keeps beside it, so that a later start can
// bring back the list of an event and anyone can check a draw against it.
// A list is kept once, as its whole text in UTF-8 with CR LF breaks, in
// <journal folder>/lists/<SHA-256 of that text>.txt: the name is the hash a
// draw_start gives, and a file whose bytes no longer hash to its name has
// been changed.
namespace journal::lists {

// The folder of the kept lists of journals in `journalFolder`.
QString folderOf(const QString &journalFolder);
QString pathOf(const QString &journalFolder, const QString &sha256);

// The list's whole text, its blocks joined by CR LF, in UTF-8, handed over a
// piece at a time (about a chunk of the table each): the text of a million
// entries is never made whole.
void forEachPiece(const plat::LineTable &table, const std::function<void(QByteArrayView)> &take);
// Hex SHA-256 of that text, as a draw_start gives it.
QString sha256(const plat::LineTable &table);

// Writes `table` as the kept list `sha256` (which must be its hash), unless
// a file of that name is there already: through a temporary name of this
// writer's own (<sha256>.txt.<process>-<random>.part), synced, renamed and
// the folder's entry synced, so a list cut short by a crash never has the
// final name. False with `why` when it could not be written.
bool keep(const QString &journalFolder, const plat::LineTable &table, const QString &sha256,
          QString &why);

// Reads a kept list, or any file holding a list's text in UTF-8, as the
// import reads a participant file: a regular file only, bounded in size.
// Gives null with `why` when it cannot be read. `sha256` is the hash of its
// bytes.
std::shared_ptr<const plat::LineTable> load(const QString &path, QString &sha256, QString &why);

// `table` with every line equal to one of `winners` removed, as the draw
// removes a winner from the participant list.
std::shared_ptr<const plat::LineTable> lessWinners(std::shared_ptr<const plat::LineTable> table,
                                                   const QStringList &winners);

// Whether two tables hold the same text. Chunks that two tables share are
// not read again, so comparing a list with what it became after a few
// removals costs little more than the removals did.
bool sameText(const plat::LineTable &a, const plat::LineTable &b);

// How many lines of `table` equal `line`.
int copiesOf(const plat::LineTable &table, const QString &line);

// When kept lists go. A list stays while a journal changed in the last
// `days` days names it. Beyond that, lists are removed once no such journal
// names them; and if the lists left take more than `maxBytes`, those whose
// latest naming journal is oldest go first, until they fit, but never one
// that a journal a restore reads names (journalsToRestore, with `current`
// left out) or that `current` names. A list written in the last hour stays in
// any case: another running program may be about to name it. Temporary
// files older than a day are what a crash left, and go.
struct RemovalRule
{
    int days = 30;
    qint64 maxBytes = qint64(2) << 30;
};

struct Removed
{
    QStringList files; // the file names removed
    qint64 bytes = 0;
};

Removed removeUnneeded(const QString &journalFolder, const QString &current, const QDateTime &now,
                       const RemovalRule &rule = {});

// The kept lists a journal file names, by hash.
QStringList namedBy(const QString &journalPath);

} // namespace journal::lists
