// The window while a participant file is read: what waits, how it shows,
// and how the operator calls the read off. The read itself and what comes
// of it are in mainwindow_lists.cpp.

#include "ui/mainwindow.h"

#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

namespace {
// A read quicker than this ends without a sign of its own: the list simply
// changes. A longer one shows how far it is.
constexpr qint64 ProgressDelayMs = 500;
} // namespace

void MainWindow::showImportWaiting(bool waiting)
{
    // Whatever was typed into the box, cleared or drawn from a fresh list
    // while the file is read would be lost when its lines arrive; those
    // controls wait. A draw already rolling goes on, and can be stopped.
    m_participants->setReadOnly(waiting);
    setWaitingControl(m_importButton, !waiting);
    setWaitingControl(m_clearButton, !waiting);
    m_importEscape->setEnabled(waiting);
    enableStartButton();
    if (!waiting) {
        if (m_focusBeforeWaiting && m_focusBeforeWaiting->isEnabled() &&
            focusWidget() == m_focusWhileWaiting)
            m_focusBeforeWaiting->setFocus(Qt::OtherFocusReason);
        m_focusBeforeWaiting = nullptr;
        m_focusWhileWaiting = nullptr;
    }
    if (waiting) {
        m_importBar->setValue(0);
        m_importClock.start();
        m_importTicker->start();
        return;
    }
    m_importTicker->stop();
    if (m_importProgress->isHidden())
        return;
    m_importProgress->hide();
    m_participants->setStyleSheet(m_participantsLook);
    m_participants->viewport()->setCursor(m_participantsCursor);
}

void MainWindow::showImportProgress()
{
    m_importBar->setValue(m_import->perMille());
    if (!m_importProgress->isHidden() || m_importClock.elapsed() < ProgressDelayMs)
        return;
    m_importLabel->setText(
        QStringLiteral("正在导入 %1").arg(QFileInfo(m_import->path()).fileName()));
    m_importProgress->show();
    // The box greys and shows the busy pointer: its entries are about to
    // be replaced, and it takes no typing until then.
    m_participants->setStyleSheet(m_participantsWaitingLook);
    m_participantsCursor = m_participants->viewport()->cursor();
    m_participants->viewport()->setCursor(Qt::BusyCursor);
}

void MainWindow::onImportCancelClicked()
{
    // The outcome comes back as called off, and importEnded() puts the
    // controls back; until then they keep waiting.
    m_import->cancel();
}

void MainWindow::enableStartButton()
{
    setWaitingControl(m_startButton,
                      !m_import->isRunning() || m_session->state() != draw::RunState::Idle);
}

void MainWindow::setWaitingControl(QWidget *control, bool enabled)
{
    // The window's focus child, not the application's focus: an import
    // starts while its open dialog still holds the keyboard.
    if (!enabled && focusWidget() == control) {
        m_focusBeforeWaiting = control;
        control->setEnabled(false);
        m_focusWhileWaiting = focusWidget();
        return;
    }
    control->setEnabled(enabled);
}
