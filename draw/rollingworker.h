#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace plat {
class LineMirror;
class LineTable;
} // namespace plat

namespace draw {

class EntropySource;

// One pick of a draw: the participant and where it stood, taken together
// from one state of the list, so that the text is what was shown whatever
// the list has become since.
struct Pick
{
    std::int32_t index = 0; // in the list it was picked from
    QString text;           // that line, in full
    int participants = 0;   // lines in that list; 0 when there was nobody to pick
    // That list: the record of a winner names the list it was drawn from,
    // which an edit during the draw may have made another than its start's.
    std::shared_ptr<const plat::LineTable> list;
};

// The rolling worker of one draw: about every 10 ms it picks a random
// participant and hands the pick to be shown, until its rolling flag is
// cleared. Its last pick is the draw's winner. It knows nothing of the
// window: it reads the participants from the list's published states and
// reports each pick with a signal, which reaches the UI thread queued.
class RollingWorker : public QThread
{
    Q_OBJECT

public:
    // Both must outlive the worker.
    RollingWorker(const plat::LineMirror &participants, const std::atomic<bool> &rolling);

    // The latest pick; none before the first. Read it once the worker has
    // ended.
    const std::optional<Pick> &lastPick() const { return m_pick; }

    // One pick from `list`: a fresh uniform index and its line.
    static Pick pickFrom(std::shared_ptr<const plat::LineTable> list, EntropySource &entropy);
    // As much of a pick as the rolling displays show. An entry can be a whole
    // 64 MiB file without line breaks; shown in full a hundred times a second
    // it would freeze the screen and fill memory with the rolling list. The
    // winner is always recorded in full.
    static QString shown(const QString &text);

    // Cuts the pause after a pick short, so that a cleared rolling flag ends
    // the worker at once rather than after the rest of its 10 ms. Call it
    // after clearing the flag; any thread may.
    void wake();

    // Waits until the worker has ended. Past it, everything the worker did
    // happens before what the caller does next, for ThreadSanitizer too:
    // QThread::wait's own synchronisation is inside Qt, which it cannot see.
    void awaitEnd();

signals:
    // Emitted on the worker's thread for every pick, with the text to show.
    void picked(const QString &shown);

protected:
    void run() override;

private:
    const plat::LineMirror &m_participants;
    const std::atomic<bool> &m_rolling;
    std::optional<Pick> m_pick;
    std::mutex m_pauseLock;
    std::condition_variable m_pauseEnd;
};

} // namespace draw
