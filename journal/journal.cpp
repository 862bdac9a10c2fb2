#include "journal/journal.h"

#include "journal/journalfile.h"
#include "journal/keptlists.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdlib>
#include <cstdio>

namespace journal {

namespace {

// Creates `folder` and whatever of its parents is missing, each synced into
// the folder above it: on the first run the whole path is new, and a power
// cut must not lose any of its entries and with them the journal.
bool makeFolders(const QString &folder, QString &why)
{
    QStringList missing;
    QString existing = QDir::cleanPath(QDir(folder).absolutePath());
    while (!QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing)
            break;
        missing.prepend(existing);
        existing = parent;
    }
    QString parent = existing;
    for (const QString &path : std::as_const(missing)) {
        QString reason;
        if (!plat::os::makeFolder(path, reason)) {
            why = QStringLiteral("cannot create the folder %1: %2").arg(path, reason);
            return false;
        }
        plat::os::syncFolder(parent);
        parent = path;
    }
    return true;
}

// Opens a new file in `folder`, never an existing one: an old journal is
// never rewritten. Sets `path`, or returns false and sets `why`.
bool createFile(plat::os::AppendFile &file, const QString &folder, const QDateTime &start, QString &path,
                QString &why)
{
    if (!makeFolders(folder, why))
        return false;
    // The names order the runs (readLastEvent): a clock set back must not
    // name this run before the last one.
    JournalName name{start.toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss")), 1};
    const QStringList journals = journalsIn(folder);
    if (!journals.isEmpty()) {
        const std::optional<JournalName> newest =
            journalName(QFileInfo(journals.last()).fileName());
        if (newest && !(*newest < name))
            name = {newest->stem, newest->number + 1};
    }
    const QString stem = QDir(folder).filePath(name.stem);
    for (int n = name.number; n < name.number + 100; ++n) {
        path = n == 1 ? stem + QStringLiteral(".jsonl") : QStringLiteral("%1-%2.jsonl").arg(stem).arg(n);
        // Winners' names and numbers: for the organiser's eyes only.
        bool taken = false;
        QString reason;
        if (file.createNew(path, taken, reason)) {
            // The new name itself must survive a power cut, not just the lines.
            plat::os::syncFolder(folder);
            return true;
        }
        if (!taken) {
            why = QStringLiteral("cannot create %1: %2").arg(path, reason);
            return false;
        }
    }
    why = QStringLiteral("cannot create a new file in %1: every name is taken").arg(folder);
    return false;
}

const char *runEndName(DrawJournal::RunEnd reason)
{
    switch (reason) {
    case DrawJournal::RunEnd::QuotaReached:
        return "quota_reached";
    case DrawJournal::RunEnd::ListUsedUp:
        return "list_used_up";
    case DrawJournal::RunEnd::Closed:
        return "closed";
    case DrawJournal::RunEnd::Stopped:
        break;
    }
    return "stopped";
}

} // namespace

DrawJournal::DrawJournal(const QString &folder, const QDateTime &start) : m_folder(folder)
{
    QString why;
    QString path;
    if (!createFile(m_file, folder, start, path, why))
        setWriting(false, why);
    else
        m_path = path;
    m_writer = std::thread([this] { writeLoop(); });
}

DrawJournal::~DrawJournal()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_writer.join();
    m_file.close();
}

QString DrawJournal::path() const
{
    std::lock_guard lock(m_stateLock);
    return m_path;
}

bool DrawJournal::isWriting() const
{
    std::lock_guard lock(m_stateLock);
    return m_writing;
}

void DrawJournal::setStateListener(StateListener listener)
{
    std::lock_guard lock(m_stateLock);
    m_listener = std::move(listener);
    if (m_listener)
        m_listener(m_writing);
}

void DrawJournal::setListListener(ListListener listener)
{
    std::lock_guard lock(m_stateLock);
    m_listListener = std::move(listener);
}

void DrawJournal::reportList(quint64 list, const QString &sha256)
{
    std::lock_guard lock(m_stateLock);
    if (m_listListener)
        m_listListener(list, sha256);
}

DrawJournal::TextFeeder DrawJournal::wholeText(std::shared_ptr<const plat::LineTable> lines)
{
    return [lines = std::move(lines)](QCryptographicHash &hash) {
        for (int b = 0; b < lines->blockCount(); ++b) {
            if (b > 0)
                hash.addData("\r\n");
            hash.addData(lines->block(b).toUtf8());
        }
    };
}

QString DrawJournal::timeStamp(const QDateTime &when)
{
    const int offset = when.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return when.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"))
           + QStringLiteral("%1%2:%3")
                 .arg(QChar(offset < 0 ? u'-' : u'+'))
                 .arg(minutes / 60, 2, 10, QChar(u'0'))
                 .arg(minutes % 60, 2, 10, QChar(u'0'));
}

quint64 DrawJournal::record(const char *event, QJsonObject fields, TextFeeder sha256,
                            std::shared_ptr<const plat::LineTable> list)
{
    fields.insert(QStringLiteral("event"), QString::fromLatin1(event));
    quint64 number = 0;
    {
        std::lock_guard lock(m_mutex);
        if (sha256 || list)
            number = ++m_lists;
        m_queue.push_back({QDateTime::currentDateTime(), std::move(fields), std::move(sha256),
                           std::move(list), number});
        ++m_queued;
    }
    m_wake.notify_one();
    return number;
}

void DrawJournal::programStarted(const QString &version)
{
    record("program_start", {{QStringLiteral("version"), version}});
}

void DrawJournal::imported(const QString &path, int entries, const QString &encoding,
                           const QString &sheet)
{
    QJsonObject fields{{QStringLiteral("path"), path},
                       {QStringLiteral("entries"), entries},
                       {QStringLiteral("encoding"), encoding}};
    if (!sheet.isNull())
        fields.insert(QStringLiteral("sheet"), sheet);
    record("import", std::move(fields));
}

void DrawJournal::cleared()
{
    record("clear", {});
}

namespace {

QJsonObject drawStartFields(bool automatic, const QString &prize, const QString &quota,
                            qint64 intervalMs, int participants, const QString &interval,
                            int runDrawn)
{
    // One list, not inserts: this runs on the UI thread at every draw.
    return {{QStringLiteral("mode"),
             automatic ? QStringLiteral("automatic") : QStringLiteral("manual")},
            {QStringLiteral("prize"), prize},
            {QStringLiteral("quota"), quota},
            {QStringLiteral("interval"), interval},
            {QStringLiteral("interval_ms"), intervalMs},
            {QStringLiteral("run_drawn"), runDrawn},
            {QStringLiteral("participants"), participants}};
}

} // namespace

quint64 DrawJournal::drawStarted(bool automatic, const QString &prize, const QString &quota,
                                 qint64 intervalMs, int participants, TextFeeder sha256,
                                 const QString &interval, int runDrawn)
{
    return record("draw_start",
           drawStartFields(automatic, prize, quota, intervalMs, participants, interval, runDrawn),
           std::move(sha256));
}

quint64 DrawJournal::drawStarted(bool automatic, const QString &prize, const QString &quota,
                                 qint64 intervalMs, std::shared_ptr<const plat::LineTable> list,
                                 const QString &interval, int runDrawn)
{
    const int participants = list->count();
    return record("draw_start",
           drawStartFields(automatic, prize, quota, intervalMs, participants, interval, runDrawn),
           {}, std::move(list));
}

quint64 DrawJournal::listEdited(std::shared_ptr<const plat::LineTable> list)
{
    const int participants = list->count();
    return record("list_edit", {{QStringLiteral("participants"), participants}}, {}, std::move(list));
}

void DrawJournal::winner(const QString &text, int index, int participants)
{
    record("winner", {{QStringLiteral("text"), text},
                      {QStringLiteral("index"), index},
                      {QStringLiteral("participants"), participants}});
}

void DrawJournal::runEnded(RunEnd reason)
{
    record("run_end", {{QStringLiteral("reason"), QString::fromLatin1(runEndName(reason))}});
}

void DrawJournal::saved(const QString &path, const QString &error)
{
    QJsonObject fields{{QStringLiteral("path"), path}, {QStringLiteral("ok"), error.isNull()}};
    if (!error.isNull())
        fields.insert(QStringLiteral("error"), error);
    record("save", std::move(fields));
}

void DrawJournal::prizeAdded(const QString &text)
{
    record("prize", {{QStringLiteral("text"), text}});
}

void DrawJournal::resultLineDeleted(int index, const QString &text)
{
    record("line_deleted", {{QStringLiteral("index"), index}, {QStringLiteral("text"), text}});
}

void DrawJournal::restored(const LastEvent &event)
{
    QJsonObject fields{{QStringLiteral("from"), event.path},
                       {QStringLiteral("unsaved"), event.unsaved},
                       {QStringLiteral("results"), resultsToJson(event.results)}};
    if (event.settings)
        fields.insert(QStringLiteral("settings"), settingsToJson(*event.settings));
    if (event.run)
        fields.insert(QStringLiteral("run"), runToJson(*event.run));
    if (!event.problems.isEmpty())
        fields.insert(QStringLiteral("problems"), QJsonArray::fromStringList(event.problems));
    if (event.participants)
        fields.insert(QStringLiteral("participants"), event.participants->count());
    record("restore", std::move(fields), {}, event.participants);
}

void DrawJournal::declined(const QString &from)
{
    record("declined", {{QStringLiteral("from"), from}});
}

void DrawJournal::programEnded()
{
    record("program_end", {});
}

void DrawJournal::flush()
{
    std::unique_lock lock(m_mutex);
    const quint64 target = m_queued;
    m_idle.wait(lock, [&] { return m_written >= target; });
}

void DrawJournal::keepList(std::shared_ptr<const plat::LineTable> list, QJsonObject &object)
{
    const QString sha = lists::sha256(*list);
    object.insert(QStringLiteral("sha256"), sha);
    QString how;
    if (m_lastList && lists::sameText(*lists::lessWinners(m_lastList, m_winnersSince), *list)) {
        how = QStringLiteral("derived");
    } else {
        // Kept before the line that names it is written: a journal never
        // names a list that a crash kept from the disk.
        QString why;
        if (lists::keep(m_folder, *list, sha, why)) {
            how = QStringLiteral("kept");
        } else {
            how = QStringLiteral("not_kept");
            object.insert(QStringLiteral("list_error"), why);
            std::fprintf(stderr, "raffle: the participant list is not kept: %s\n", why.toLocal8Bit().constData());
            // Nothing can derive from a list that is not on the disk.
            list.reset();
        }
    }
    object.insert(QStringLiteral("list"), how);
    m_lastList = std::move(list);
    m_winnersSince.clear();
}

void DrawJournal::writeLoop()
{
    // Before the first event: lists no journal needs any more go. Only
    // this thread and the disk wait for it.
    lists::removeUnneeded(m_folder, path(), QDateTime::currentDateTime());

    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty() && m_stopping)
            return;
        std::deque<Entry> batch;
        batch.swap(m_queue);
        lock.unlock();

        // Everything slow happens here, off the UI thread: hashing a list of
        // a million entries, formatting, writing and syncing.
        QByteArray lines;
        for (Entry &entry : batch) {
            QJsonObject object = std::move(entry.fields);
            object.insert(QStringLiteral("time"), timeStamp(entry.time));
            if (object.value(QStringLiteral("event")).toString() == QLatin1String("winner"))
                m_winnersSince << object.value(QStringLiteral("text")).toString();
            if (entry.list) {
                writeOut(lines);
                lines.clear();
                keepList(std::move(entry.list), object);
            } else if (entry.sha256) {
                // What is ready goes to disk first: a winner queued just
                // before the next draw's start must not wait for its hash.
                writeOut(lines);
                lines.clear();
                QCryptographicHash hash(QCryptographicHash::Sha256);
                entry.sha256(hash);
                object.insert(QStringLiteral("sha256"), QString::fromLatin1(hash.result().toHex()));
            }
            if (entry.listNumber != 0)
                reportList(entry.listNumber, object.value(QStringLiteral("sha256")).toString());
            lines += QJsonDocument(object).toJson(QJsonDocument::Compact);
            lines += '\n';
        }
        writeOut(lines);

        lock.lock();
        m_written += batch.size();
        m_idle.notify_all();
    }
}

void DrawJournal::writeOut(const QByteArray &lines)
{
    // Only new lines try again: a failure is retried when the next event
    // comes, not in a loop against a disk that stays full.
    if (lines.isEmpty())
        return;
    m_kept += lines;
    if (!m_file.isOpen() && !openNext())
        return;
    QByteArray bytes = m_kept;
    if (m_fileBytes == 0 && !m_continues.isEmpty()) {
        // The new file's first line names the one it continues, so that the
        // restore and --verify read the pieces as one journal.
        const QJsonObject continued{
            {QStringLiteral("event"), QStringLiteral("continued")},
            {QStringLiteral("from"), m_continues},
            {QStringLiteral("time"), timeStamp(QDateTime::currentDateTime())}};
        bytes.prepend(QJsonDocument(continued).toJson(QJsonDocument::Compact) + '\n');
    }
    QString why;
    if (!m_file.writeAll(bytes, why))
        return dropFile(QStringLiteral("cannot write %1: %2").arg(path(), why));
    if (!m_file.syncData(why))
        return dropFile(QStringLiteral("cannot sync %1: %2").arg(path(), why));
    m_fileBytes += bytes.size();
    m_kept.clear();
    m_lastPiece = QFileInfo(path()).fileName();
    setWriting(true, {});
}

bool DrawJournal::openNext()
{
    QString why;
    QString path;
    if (!createFile(m_file, m_folder, QDateTime::currentDateTime(), path, why)) {
        setWriting(false, why);
        return false;
    }
    m_fileBytes = 0;
    m_continues = m_lastPiece;
    std::lock_guard lock(m_stateLock);
    m_path = path;
    return true;
}

void DrawJournal::dropFile(const QString &why)
{
    // A line cut off by the failure would end the file in broken JSON, and
    // it goes to the next file whole.
    if (m_fileBytes > 0)
        m_file.truncate(m_fileBytes);
    m_file.close();
    if (m_fileBytes == 0) {
        // Only ever held this journal's own failed bytes, if any.
        std::lock_guard lock(m_stateLock);
        plat::os::removeFile(m_path);
        m_path.clear();
    }
    setWriting(false, why);
}

void DrawJournal::setWriting(bool writing, const QString &why)
{
    std::lock_guard lock(m_stateLock);
    if (m_writing == writing)
        return;
    m_writing = writing;
    if (writing)
        std::fprintf(stderr, "raffle: the draw journal is on again: %s\n",
                     m_path.toLocal8Bit().constData());
    else
        std::fprintf(stderr, "raffle: the draw journal is off: %s\n",
                     why.toLocal8Bit().constData());
    if (m_listener)
        m_listener(writing);
}

} // namespace journal
