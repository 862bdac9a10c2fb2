#include "ui/participantimport.h"

#include "platform/core/errors.h"

#include <utility>

struct ParticipantImport::Run
{
    Done done;
    QString path;
    plat::ReadControl control;
    std::thread thread;
};

ParticipantImport::ParticipantImport(QObject *parent) : QObject(parent) {}

ParticipantImport::~ParticipantImport()
{
    if (!m_run)
        return;
    // The outcome the thread may already have posted goes with this object,
    // unread.
    m_run->control.cancel();
    if (m_run->thread.joinable())
        m_run->thread.join();
}

void ParticipantImport::start(const QString &path, Done done)
{
    Q_ASSERT(!m_run);
    m_run = std::make_unique<Run>();
    Run *run = m_run.get();
    run->done = std::move(done);
    run->path = path;
    // The thread reads nothing of the run but its control, which is made
    // for that; everything else it needs it takes along.
    run->thread = std::thread([this, run, path] {
        Outcome outcome;
        outcome.path = path;
        try {
            outcome.file = plat::readParticipantFile(path, &run->control);
        } catch (const plat::Cancelled &) {
            outcome.cancelled = true;
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        QMetaObject::invokeMethod(
            this, [this, run, outcome = std::move(outcome)] { finish(run, outcome); },
            Qt::QueuedConnection);
    });
}

void ParticipantImport::cancel()
{
    if (m_run)
        m_run->control.cancel();
}

int ParticipantImport::perMille() const
{
    return m_run ? m_run->control.perMille() : 0;
}

QString ParticipantImport::path() const
{
    return m_run ? m_run->path : QString();
}

void ParticipantImport::finish(Run *run, Outcome outcome)
{
    if (run != m_run.get())
        return;
    // Posting this was the thread's last act: it is ending, not waiting.
    m_run->thread.join();
    // Called off after the last check: what was read is dropped all the
    // same, as the operator asked.
    if (m_run->control.isCancelled()) {
        outcome.file.reset();
        outcome.failure = nullptr;
        outcome.cancelled = true;
    }
    // Over before it is told, so that whoever is told may start the next.
    const Done done = std::move(m_run->done);
    m_run.reset();
    done(outcome);
}
