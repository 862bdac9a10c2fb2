#include "journal/keptlists.h"

#include "journal/journalfile.h"
#include "journal/lastevent.h"
#include "platform/core/errors.h"
#include "platform/core/formats/textfile.h"
#include "platform/os/nativefile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <future>
#include <map>
#include <set>

namespace journal::lists {

namespace {

const QString TempSuffix = QStringLiteral(".part");

// A kept list is the text of a participant list, bounded by the memo's
// capacity, written in UTF-8 with CR LF breaks: one byte or character of it
// never becomes more than three (a single-byte code page's "€", a lone LF
// that becomes CR LF).
constexpr qint64 Capacity = 3 * plat::MemoCapacity;

// The clean-up runs on the journal's thread, so names are checked by hand:
// a QRegularExpression there, or a QDir name filter, which is one, leaves
// Qt a per-thread JIT stack whose clean-up at the thread's exit crashes the
// static Windows build.
bool isListName(const QString &name)
{
    const QString suffix = QStringLiteral(".txt");
    if (name.size() != 64 + suffix.size() || !name.endsWith(suffix))
        return false;
    return std::all_of(name.begin(), name.begin() + 64, [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

} // namespace

QString folderOf(const QString &journalFolder)
{
    return QDir(journalFolder).filePath(QStringLiteral("lists"));
}

QString pathOf(const QString &journalFolder, const QString &sha256)
{
    return QDir(folderOf(journalFolder)).filePath(sha256 + QStringLiteral(".txt"));
}

void forEachPiece(const plat::LineTable &table, const std::function<void(QByteArrayView)> &take)
{
    // A chunk's blocks are joined in one reused string and encoded at once:
    // the same bytes as encoding block by block, since a CR LF stands
    // between any two, at a fraction of the allocations.
    QString piece;
    const int blocks = table.blockCount();
    for (std::size_t c = 0; c < table.chunks().size(); ++c) {
        const plat::LineChunk &chunk = *table.chunks()[c];
        const int first = table.firstBlock(int(c));
        piece.clear();
        for (int k = 0; k < chunk.blocks(); ++k) {
            piece += chunk.block(k);
            if (first + k + 1 < blocks)
                piece += QStringLiteral("\r\n");
        }
        const QByteArray bytes = piece.toUtf8();
        take(bytes);
    }
}

QString sha256(const plat::LineTable &table)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    forEachPiece(table, [&](QByteArrayView bytes) { hash.addData(bytes); });
    return QString::fromLatin1(hash.result().toHex());
}

bool keep(const QString &journalFolder, const plat::LineTable &table, const QString &sha256,
          QString &why)
{
    const QString folder = folderOf(journalFolder);
    const QString path = pathOf(journalFolder, sha256);
    // Whatever else stands in its place (a pipe, a device) is replaced.
    if (QFileInfo(path).isFile())
        return true;
    if (!plat::os::makeFolder(folder, why))
        return false;
    plat::os::syncFolder(journalFolder);

    // A name of this writer's own: two programs keeping the same list at
    // once must never write into, or publish, each other's half.
    plat::os::AppendFile file;
    QString temp;
    for (bool taken = true; taken;) {
        temp = QStringLiteral("%1.%2-%3%4")
                   .arg(path)
                   .arg(QCoreApplication::applicationPid())
                   .arg(QRandomGenerator::system()->generate(), 8, 16, QChar(u'0'))
                   .arg(TempSuffix);
        if (!file.createNew(temp, taken, why) && !taken)
            return false;
    }
    bool written = true;
    forEachPiece(table, [&](QByteArrayView bytes) {
        if (written && !bytes.isEmpty())
            written = file.writeAll(bytes, why);
    });
    if (!written || !file.syncData(why)) {
        file.close();
        plat::os::removeFile(temp);
        return false;
    }
    file.close();
    if (!QFile::rename(temp, path)) {
        plat::os::removeFile(temp);
        // Another program kept the same list meanwhile.
        if (QFileInfo(path).isFile())
            return true;
        why = QStringLiteral("cannot rename %1 to %2").arg(temp, path);
        return false;
    }
    plat::os::syncFolder(folder);
    return true;
}

std::shared_ptr<const plat::LineTable> load(const QString &path, QString &sha256, QString &why)
{
    // As a participant file is read: a pipe or a device in its place is
    // refused without waiting on it, and the size is bounded.
    QByteArray bytes;
    try {
        bytes = plat::readFileBytes(path, Capacity);
    } catch (const plat::Error &e) {
        why = e.message();
        return nullptr;
    }
    // The hash on a thread of its own while this one decodes and splits:
    // the two take about as long, and a restore waits for both.
    auto hashing = std::async(std::launch::async, [&bytes] {
        return QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    });
    auto table = plat::LineTable::parse(QString::fromUtf8(bytes));
    sha256 = hashing.get();
    return table;
}

std::shared_ptr<const plat::LineTable> lessWinners(std::shared_ptr<const plat::LineTable> table,
                                                   const QStringList &winners)
{
    plat::LineStore store(std::move(table));
    for (const QString &winner : winners)
        store.removeEqualLines(winner);
    return store.table();
}

bool sameText(const plat::LineTable &a, const plat::LineTable &b)
{
    if (&a == &b)
        return true;
    if (a.blockCount() != b.blockCount() || a.length() != b.length())
        return false;
    // Walk both tables' chunks side by side; a chunk both hold at the same
    // block is equal without reading it.
    std::size_t ca = 0, cb = 0;
    int block = 0;
    while (block < a.blockCount()) {
        while (a.firstBlock(int(ca)) + a.chunks()[ca]->blocks() <= block)
            ++ca;
        while (b.firstBlock(int(cb)) + b.chunks()[cb]->blocks() <= block)
            ++cb;
        const plat::LineChunk &x = *a.chunks()[ca];
        const plat::LineChunk &y = *b.chunks()[cb];
        const int ka = block - a.firstBlock(int(ca));
        const int kb = block - b.firstBlock(int(cb));
        if (&x == &y && ka == kb) {
            block += x.blocks() - ka;
            continue;
        }
        const int run = std::min(x.blocks() - ka, y.blocks() - kb);
        for (int k = 0; k < run; ++k) {
            if (x.block(ka + k) != y.block(kb + k))
                return false;
        }
        block += run;
    }
    return true;
}

int copiesOf(const plat::LineTable &table, const QString &line)
{
    const std::uint16_t print = plat::LineChunk::print(line);
    const int lines = table.count();
    int copies = 0;
    for (std::size_t c = 0; c < table.chunks().size(); ++c) {
        const plat::LineChunk &chunk = *table.chunks()[c];
        const int limit = std::min(chunk.blocks(), lines - table.firstBlock(int(c)));
        for (int k = chunk.find(line, print, 0, limit); k < limit;
             k = chunk.find(line, print, k + 1, limit))
            ++copies;
    }
    return copies;
}

QStringList namedBy(const QString &journalPath)
{
    QStringList names;
    QByteArray bytes;
    try {
        bytes = plat::readFileBytes(journalPath, JournalCapacity);
    } catch (const plat::Error &) {
        return names;
    }
    for (const QByteArray &line : bytes.split('\n')) {
        // Only the lines that keep a list are parsed.
        if (!line.contains("\"list\":\"kept\""))
            continue;
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        const QString sha = event.value(QStringLiteral("sha256")).toString();
        if (!sha.isEmpty())
            names << sha;
    }
    return names;
}

Removed removeUnneeded(const QString &journalFolder, const QString &current, const QDateTime &now,
                       const RemovalRule &rule)
{
    Removed removed;
    const QDir lists(folderOf(journalFolder));
    if (!lists.exists())
        return removed;
    const QDateTime since = now.addDays(-rule.days);
    const QString currentPath = QFileInfo(current).absoluteFilePath();

    // Each list named by a recent journal, with the latest change of one
    // that names it; and the lists a restore may still read.
    std::map<QString, QDateTime> lastNamed;
    std::set<QString> protectedLists;
    // What a restore would read is decided in one place, for it and for this.
    const QStringList restored = journalsToRestore(journalFolder, currentPath);
    for (const QString &path : journalsIn(journalFolder)) {
        const QFileInfo journal(path);
        const bool isCurrent = journal.absoluteFilePath() == currentPath;
        const bool isNewest = restored.contains(journal.absoluteFilePath());
        if (!isCurrent && !isNewest && journal.lastModified() < since)
            continue;
        for (const QString &sha : namedBy(journal.absoluteFilePath())) {
            const QString name = sha + QStringLiteral(".txt");
            if (isCurrent || isNewest)
                protectedLists.insert(name);
            QDateTime &last = lastNamed[name];
            if (!last.isValid() || journal.lastModified() > last)
                last = journal.lastModified();
        }
    }

    const auto remove = [&](const QFileInfo &file) {
        if (QFile::remove(file.absoluteFilePath())) {
            removed.files << file.fileName();
            removed.bytes += file.size();
        }
    };
    struct Kept
    {
        QFileInfo file;
        QDateTime lastNamed;
    };
    std::vector<Kept> kept;
    qint64 total = 0;
    for (const QFileInfo &file : lists.entryInfoList(QDir::Files)) {
        const QString name = file.fileName();
        if (name.endsWith(TempSuffix)) {
            if (file.lastModified() < now.addDays(-1))
                remove(file);
            continue;
        }
        if (!isListName(name))
            continue;
        const bool fresh = file.lastModified() > now.addSecs(-3600);
        const auto named = lastNamed.find(name);
        if (named == lastNamed.end() && !fresh) {
            remove(file);
            continue;
        }
        total += file.size();
        if (!fresh && !protectedLists.count(name))
            kept.push_back({file, named->second});
    }
    std::sort(kept.begin(), kept.end(),
              [](const Kept &a, const Kept &b) { return a.lastNamed < b.lastNamed; });
    for (const Kept &list : kept) {
        if (total <= rule.maxBytes)
            break;
        total -= list.file.size();
        remove(list.file);
    }
    return removed;
}

} // namespace journal::lists
