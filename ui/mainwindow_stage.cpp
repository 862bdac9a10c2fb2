// The audience's stage on a screen of its own: a projector or an LED wall
// beside the operator's laptop. The window stays the operator's; the stage
// shows only what the room should see, and follows the draw, the pool and
// the results as they change.

#include "journal/verify.h"
#include "ui/mainwindow.h"
#include "ui/stagewindow.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QShortcut>

namespace {

// A winner stays on the stage at least this long, though an automatic run
// rolls on behind it at once.
constexpr int HoldMs = 3000;

} // namespace

void MainWindow::followStage()
{
    m_stageKey = new QShortcut(StageKey, this);
    m_stageKey->setContext(Qt::WindowShortcut);
    connect(m_stageKey, &QShortcut::activated, this, &MainWindow::onStageKey);
    // Screens come and go during an event: a projector plugged in gets the
    // stage; one unplugged takes it away, before Qt would move it onto the
    // operator's screen.
    connect(qApp, &QGuiApplication::screenAdded, this, [this] { placeStage(); });
    connect(qApp, &QGuiApplication::screenRemoved, this, [this] { placeStage(); });
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, [this] { placeStage(); });
    connect(&m_participantPool, &plat::LineDocument::changed, this, [this] {
        if (m_stage)
            m_stage->setPoolCount(m_participantPool.count());
    });
    // A restore puts the results back entry by entry, then shows them on the
    // stage once, not once an entry.
    connect(&m_results, &draw::ResultsList::entryAdded, this,
            [this](const draw::ResultEntry &entry) {
                if (m_restoring)
                    return;
                if (entry.kind == draw::ResultEntry::Kind::Winner) {
                    m_heldEntry = int(m_results.entries().size()) - 1;
                    if (m_stage) {
                        updateStage();
                        m_stage->holdWinner(stageWinner(entry), holdMs());
                    }
                } else {
                    updateStage();
                }
            });
    connect(&m_results, &draw::ResultsList::lastEntryRemoved, this, [this] {
        if (!m_restoring)
            updateStage();
    });
}

void MainWindow::setStageChoice(const StageChoice &choice)
{
    m_stageChoice = choice;
    placeStage();
}

void MainWindow::onStageKey()
{
    m_stageHidden = m_stage && m_stage->isVisible();
    placeStage();
}

int MainWindow::holdMs() const
{
    // An automatic run's next draw is not hidden for more than half its time.
    if (m_session->state() == draw::RunState::Automatic)
        return std::min<int>(HoldMs, int(m_drawTimer->interval() / 2));
    return HoldMs;
}

void MainWindow::placeStage()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    const int index =
        stageScreen(m_stageChoice, int(screens.size()), int(screens.indexOf(screen())));
    if (index < 0 || m_stageHidden || !isVisible()) {
        if (m_stage)
            m_stage->hide();
        return;
    }
    if (!m_stage) {
        m_stage = std::make_unique<StageWindow>();
        // The operator's window alone decides when the program ends.
        m_stage->setAttribute(Qt::WA_QuitOnClose, false);
        m_stage->setOperatorWindow(this);
        updateStage();
    }
    m_stage->placeOn(screens[index]);
    if (!m_stage->isVisible())
        m_stage->show();
}

StageWindow::Winner MainWindow::stageWinner(const draw::ResultEntry &entry) const
{
    const auto print = m_fingerprints.find(entry.list);
    return {entry.text, print != m_fingerprints.end() ? print->second : QString()};
}

void MainWindow::updateStage()
{
    if (!m_stage)
        return;
    m_stage->setTitle(m_titleField->text());
    const draw::DrawSettings &settings = m_session->settings();
    const QString prize = settings.prizeChosen ? settings.prize : QString();
    m_stage->setPrize(prize);
    m_stage->setPoolCount(m_participantPool.count());
    QList<StageWindow::Winner> winners;
    for (const draw::ResultEntry &entry : m_results.entries())
        if (entry.kind == draw::ResultEntry::Kind::Winner && entry.prize == prize)
            winners << stageWinner(entry);
    m_stage->setWinners(winners);
    // The held winner, while it is still in the results.
    const auto &entries = m_results.entries();
    if (m_heldEntry >= 0 && m_heldEntry < int(entries.size()) &&
        entries[std::size_t(m_heldEntry)].kind == draw::ResultEntry::Kind::Winner)
        m_stage->updateHeld(stageWinner(entries[std::size_t(m_heldEntry)]));
    else
        m_stage->updateHeld(std::nullopt);
}

void MainWindow::listFingerprinted(quint64 list, const QString &sha256)
{
    m_fingerprints[list] = journal::fingerprint(sha256);
    updateStage();
}
