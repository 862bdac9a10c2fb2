// The window's side of the draw: what the operator does goes to the draw
// session, and what the session reports is shown: the start button's
// caption, the message boxes, the focus and the rolling displays.

#include "dialogs.h"
#include "mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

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

void TForm1::followDraw()
{
    connect(m_session.get(), &draw::DrawSession::stateChanged, this, &TForm1::ShowRunState);
    connect(m_session.get(), &draw::DrawSession::notice, this, &TForm1::ShowNotice);
    connect(m_session.get(), &draw::DrawSession::focusWanted, this, &TForm1::FocusField);
    connect(m_session.get(), &draw::DrawSession::pickShown, this, &TForm1::ShowPick);
}

draw::DrawSettings TForm1::drawSettings() const
{
    const QString prize = ComboBox1->currentText();
    return {cb_Vorn->isChecked(), prize != NoPrize, prize, Edit1->text(), Edit3->text()};
}

void TForm1::BitBtn2Click()
{
    m_session->startPressed(drawSettings());
}

void TForm1::Timer1Timer()
{
    m_session->timerTicked(drawSettings());
}

void TForm1::Edit3Change()
{
    m_session->intervalEdited(Edit3->text());
}

void TForm1::Button2Click()
{
    m_session->clearRolling();
}

void TForm1::ShowRunState(draw::RunState state)
{
    // The button stops a manual draw; in every other state it starts one.
    BitBtn2->setText(state == draw::RunState::Manual ? StopCaption : StartCaption);
}

void TForm1::ShowNotice(Notice notice)
{
    plat::showMessage(this, noticeText(notice));
}

void TForm1::FocusField(Field field)
{
    if (field == Field::Quota)
        Edit1->setFocus();
    else
        ComboBox1->setFocus();
}

void TForm1::ShowPick(const QString &text)
{
    // Both displays take the pick at once; the window paints them with
    // whatever else changed in its next frame (see FramePacer), so picks
    // coming faster than the screen shows them cost no painting of their own.
    Edit2->setText(text);
    Memo2->append(text);
}
