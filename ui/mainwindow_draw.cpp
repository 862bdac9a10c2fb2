// The window's side of the draw: what the operator does goes to the draw
// session, and what the session reports is shown: the start button's
// caption, the message boxes, the focus and the rolling displays.

#include "platform/widgets/dialogs.h"
#include "ui/mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

namespace {
const QString StartCaption = QStringLiteral("开始抽奖");
const QString StopCaption = QStringLiteral("获取抽奖结果");
// What the prize selector shows until a prize is chosen or typed.
const QString NoPrize = QStringLiteral("选择奖项设置");

using Notice = draw::DrawSession::Notice;
using Field = draw::DrawSession::Field;

QString noticeText(Notice notice)
{
    switch (notice) {
    case Notice::EmptyList:
        return QStringLiteral("参与项目为空！你可以手动输入或选择从文件导入。");
    case Notice::NoQuota:
        return QStringLiteral("请输入获取的此奖的名额！");
    case Notice::NoPrizeManual:
        return QStringLiteral("抽奖之前请设置奖项！");
    case Notice::NoPrizeAutomatic:
        return QStringLiteral("请选择奖项设置！");
    case Notice::Done:
        return QStringLiteral("抽奖完成！");
    case Notice::ListUsedUp:
        return QStringLiteral("参与项目已抽完，本轮抽奖结束！");
    }
    return {};
}
} // namespace

void MainWindow::followDraw()
{
    connect(m_session.get(), &draw::DrawSession::stateChanged, this, &MainWindow::showRunState);
    connect(m_session.get(), &draw::DrawSession::notice, this, &MainWindow::showNotice);
    connect(m_session.get(), &draw::DrawSession::focusWanted, this, &MainWindow::focusField);
    connect(m_session.get(), &draw::DrawSession::pickShown, this, &MainWindow::showPick);
    // The design's settings; from here on each control tells the session
    // as it changes. The timer keeps its design period until the interval
    // is edited.
    m_session->setSettings(drawSettings());
}

draw::DrawSettings MainWindow::drawSettings() const
{
    const QString prize = m_prizeSelector->currentText();
    return {m_automaticBox->isChecked(), prize != NoPrize, prize, m_quotaField->text(),
            m_intervalField->text()};
}

draw::DrawSettings MainWindow::restoredSettings(const journal::DrawSettings &saved)
{
    return {saved.automatic, saved.prize != NoPrize, saved.prize, saved.quota, saved.interval};
}

void MainWindow::showSettings(const draw::DrawSettings &settings)
{
    // The session holds them already; the controls' edits have nothing to
    // tell it.
    const QScopedValueRollback showing(m_showingSettings, true);
    // The selector's own item when the prize is one of them, so that it
    // shows as chosen; a prize typed in is put back as typed.
    const int item = m_prizeSelector->findText(settings.prize, Qt::MatchExactly);
    if (item >= 0)
        m_prizeSelector->setCurrentIndex(item);
    else
        m_prizeSelector->setEditText(settings.prize);
    m_quotaField->setText(settings.quota);
    m_intervalField->setText(settings.interval);
    m_automaticBox->setChecked(settings.automatic);
}

void MainWindow::onStartClicked()
{
    m_session->startPressed();
}

void MainWindow::onDrawTimerTick()
{
    m_session->timerTicked();
}

void MainWindow::onIntervalEdited()
{
    m_session->setInterval(m_intervalField->text());
}

void MainWindow::onQuotaEdited()
{
    m_session->setQuota(m_quotaField->text());
}

void MainWindow::onPrizeEdited()
{
    const QString prize = m_prizeSelector->currentText();
    m_session->setPrize(prize, prize != NoPrize);
    updateStage();
}

void MainWindow::onAutomaticToggled()
{
    m_session->setAutomatic(m_automaticBox->isChecked());
}

void MainWindow::onStopRollingClicked()
{
    m_session->clearRolling();
}

void MainWindow::showRunState(draw::RunState state)
{
    // The button stops a manual draw; in every other state it starts one.
    m_startButton->setText(state == draw::RunState::Manual ? StopCaption : StartCaption);
    enableStartButton();
}

void MainWindow::showNotice(Notice notice)
{
    plat::showMessage(this, noticeText(notice));
}

void MainWindow::focusField(Field field)
{
    if (field == Field::Quota)
        m_quotaField->setFocus();
    else
        m_prizeSelector->setFocus();
}

void MainWindow::showPick(const QString &text)
{
    // Both displays take the pick at once; the window paints them with
    // whatever else changed in its next frame (see FramePacer), so picks
    // coming faster than the screen shows them cost no painting of their own.
    m_pickField->setText(text);
    m_rollingList->append(text);
    if (m_stage && m_stage->isVisible())
        m_stage->showRolling(text);
}
