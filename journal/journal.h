#pragma once

#include "journal/lastevent.h"
#include "platform/core/lines/linestore.h"
#include "platform/os/nativefile.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QCryptographicHash;

namespace journal {

// The record of one run of the program: an append-only JSON Lines file,
// one event a line, that the program writes and a later start reads back
// (readLastEvent). The UI thread only queues events; a thread of its own
// writes them and syncs them to disk, so a winner is on disk a few
// milliseconds after it is recorded and the UI never waits on the disk.
//
// A draw's participant list is kept beside the journal (journal/keptlists.h)
// the first time a draw starts on it; a list that is the previous draw's
// less the winners drawn since is only marked as such ("list":"derived"),
// so successive draws over a long list write it once. Lists no journal
// needs any more are removed by the writer when it starts.
//
// A journal that cannot be created or written says why on standard error,
// tells its state listener, and keeps the lines it could not write. The
// draws go on exactly as before. The next event tries a new file, with the
// kept lines first, so that a disk with room again resumes the journal. Such
// a file begins with a "continued" event naming the file before it: the
// pieces are one journal, read back and checked as one.
class DrawJournal
{
public:
    // Feeds the text to hash into `hash` on the writer thread; it must work
    // on a snapshot taken when it was made, never on live state.
    using TextFeeder = std::function<void(QCryptographicHash &hash)>;

    // Feeds a list's whole text, its lines joined by CR LF, in UTF-8. The
    // table never changes once made, so holding it costs the caller nothing.
    static TextFeeder wholeText(std::shared_ptr<const plat::LineTable> lines);

    // Creates `folder` if need be and in it a new file named by `start`
    // ("2026-12-16T20-15-03.jsonl"; "-2", "-3"... when that name is taken).
    // Never named before the newest journal there: with the clock set back,
    // it takes the newest one's time and the next number, so that the order
    // of the names is the order of the runs.
    explicit DrawJournal(const QString &folder, const QDateTime &start = QDateTime::currentDateTime());
    // Writes out what is queued, syncs it and closes the file.
    ~DrawJournal();

    DrawJournal(const DrawJournal &) = delete;
    DrawJournal &operator=(const DrawJournal &) = delete;

    // The file being written (after a failed write, the latest one that
    // holds lines), or empty when there is none.
    QString path() const;

    // False from a failed write or a file that could not be created until a
    // later write succeeds.
    bool isWriting() const;
    // Called with the current state at once, on the caller's thread, and
    // then on every change, on the journal's thread: it must return quickly
    // and must not call back into the journal. An empty one stops the calls;
    // once it is set, no call is in progress.
    using StateListener = std::function<void(bool writing)>;
    void setStateListener(StateListener listener);
    // Called on the journal's thread with each draw's list's SHA-256 as it
    // is recorded, by the number drawStarted or listEdited returned for it.
    // The same rules as the state listener; it is not called at once.
    using ListListener = std::function<void(quint64 list, const QString &sha256)>;
    void setListListener(ListListener listener);

    void programStarted(const QString &version);
    // `sheet` names the worksheet a workbook's list was read from.
    void imported(const QString &path, int entries, const QString &encoding,
                  const QString &sheet = {});
    void cleared();
    // `sha256` hashes the participant list's whole text on the writer thread.
    // `quota` as typed (a manual draw takes any text); `intervalMs` is the
    // draw timer's period, `interval` the interval field's text as typed;
    // `runDrawn` the winners of the automatic run so far. Returns the list's
    // number for the list listener: 1 for this journal's first, and up.
    quint64 drawStarted(bool automatic, const QString &prize, const QString &quota, qint64 intervalMs,
                     int participants, TextFeeder sha256, const QString &interval, int runDrawn);
    // The same, keeping the list beside the journal unless it is kept
    // already or derives from the previous draw's.
    quint64 drawStarted(bool automatic, const QString &prize, const QString &quota, qint64 intervalMs,
                     std::shared_ptr<const plat::LineTable> list, const QString &interval,
                     int runDrawn);
    // The list changed while a draw rolled, and its winner comes from the
    // new one: written, kept or marked derived as a draw's start's list is,
    // before that winner.
    quint64 listEdited(std::shared_ptr<const plat::LineTable> list);
    void winner(const QString &text, int index, int participants);
    // Closed: the window went while a draw rolled, so an automatic run may
    // go on after a restore.
    enum class RunEnd { QuotaReached, ListUsedUp, Stopped, Closed };
    void runEnded(RunEnd reason);
    void saved(const QString &path, const QString &error);
    // A prize heading appended to the results.
    void prizeAdded(const QString &text);
    // Results entry `index` (the last), holding `text`, taken back.
    void resultLineDeleted(int index, const QString &text);
    // The state of an earlier run's event brought back: its results, the
    // draw settings and the participant list (kept here like a draw's), so
    // that this journal alone can restore it again.
    void restored(const LastEvent &event);
    // 不恢复: the event of the journal `from` was offered and declined, and
    // is not offered again.
    void declined(const QString &from);
    void programEnded();

    // Returns once everything queued so far is written and synced (or has
    // failed). For tests and for the end of the program.
    void flush();

    // Local time with its UTC offset, ISO 8601 with milliseconds:
    // "2026-12-16T20:15:03.042+08:00".
    static QString timeStamp(const QDateTime &when);

private:
    struct Entry
    {
        QDateTime time; // taken at the event, formatted by the writer
        QJsonObject fields;
        TextFeeder sha256;
        std::shared_ptr<const plat::LineTable> list; // to hash and keep
        quint64 listNumber = 0; // of a hashed list, for the list listener
    };

    // Returns the number given to the list hashed, or 0 with none.
    quint64 record(const char *event, QJsonObject fields, TextFeeder sha256 = {},
                   std::shared_ptr<const plat::LineTable> list = {});
    void reportList(quint64 list, const QString &sha256);
    // Hashes `list` and keeps it unless it is kept or derives from the last
    // one; fills in "sha256" and "list".
    void keepList(std::shared_ptr<const plat::LineTable> list, QJsonObject &object);
    void writeLoop();
    // Writes and syncs `lines` after any kept from a failure, on a new file
    // if the last one failed.
    void writeOut(const QByteArray &lines);
    bool openNext();
    // Gives up the current file after a failure: cut back to its last whole
    // line, or removed if this journal got no line into it, so that retries
    // on a full disk leave no empty files.
    void dropFile(const QString &why);
    void setWriting(bool writing, const QString &why);

    // Writer thread only, after construction.
    QString m_folder;
    plat::os::AppendFile m_file;
    qint64 m_fileBytes = 0; // written and synced to the current file
    QByteArray m_kept;      // lines a failure left unwritten
    QString m_lastPiece;    // the file name that last got lines; empty before any
    QString m_continues;    // the piece the current file continues, or empty
    // The list of the last draw (or restore) and the winners drawn since:
    // a draw on exactly that list less those winners keeps no new file.
    std::shared_ptr<const plat::LineTable> m_lastList;
    QStringList m_winnersSince;

    mutable std::mutex m_stateLock;
    QString m_path;
    bool m_writing = true;
    StateListener m_listener;
    ListListener m_listListener;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Entry> m_queue;
    quint64 m_queued = 0;  // entries ever queued
    quint64 m_written = 0; // entries ever handled by the writer
    quint64 m_lists = 0;   // lists ever queued to hash
    bool m_stopping = false;
    std::thread m_writer;
};

} // namespace journal
