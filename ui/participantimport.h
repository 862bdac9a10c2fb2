#pragma once

#include "platform/core/formats/participantfile.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

// A participant file read on a thread of its own, so that the window goes on
// painting and answering however long the file takes. The window starts it,
// follows it and may call it off; what came of it is handed back on the
// window's thread, by a queued call, once the read has ended.
//
// The reading thread never waits on the window's: it only posts its outcome.
// The window waits for the reading thread only where it must be gone, when
// the import itself goes, and calls the read off first, so that the wait
// lasts no longer than the read's next check.
class ParticipantImport : public QObject
{
    Q_OBJECT

public:
    // How one import ended.
    struct Outcome
    {
        QString path;
        // The lines, when the file was read.
        std::optional<plat::ParticipantFile> file;
        // The error that ended the read, when it failed (plat::Error and
        // the like, for the error box).
        std::exception_ptr failure;
        // Called off: nothing to show, nothing to change.
        bool cancelled = false;
    };
    using Done = std::function<void(const Outcome &)>;

    explicit ParticipantImport(QObject *parent = nullptr);
    // A read still going is called off and its thread waited for; its
    // outcome is not handed back.
    ~ParticipantImport() override;

    // Starts reading `path`; `done` runs on this object's thread once the
    // read has ended, whatever the end. Only one import at a time.
    void start(const QString &path, Done done);
    // The read ends at its next check; its outcome comes back as cancelled,
    // even when it had already finished reading.
    void cancel();

    bool isRunning() const { return m_run != nullptr; }
    // How far the read is, from 0 to 1000.
    int perMille() const;
    // The file being read.
    QString path() const;

private:
    struct Run;
    void finish(Run *run, Outcome outcome);

    // The import under way, or null. Its thread is joined when the outcome
    // has come back (the thread has nothing left to do but return) or when
    // this object goes.
    std::unique_ptr<Run> m_run;
};
