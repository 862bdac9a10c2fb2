// Bringing back the event of an earlier run whose results were never saved:
// a crash, a power cut or 退出 in the middle of an event must not leave the
// organiser in front of the audience with an empty window.

#include "journal/lastevent.h"
#include "platform/widgets/dialogs.h"
#include "ui/mainwindow.h"

#include <QScopedValueRollback>

namespace {

QString restoreQuestion(const journal::LastEvent &event)
{
    QString text;
    if (event.winners > 0)
        text = QStringLiteral("上次抽奖的结果尚未保存：共%1位中奖者，最后一位抽出于%2。")
                   .arg(event.winners)
                   .arg(event.lastWinner.toLocalTime().toString(QStringLiteral("yyyy/M/d H:mm:ss")));
    else
        text = QStringLiteral("上次抽奖的结果尚未保存：已设奖项，尚无中奖者。");
    if (event.run)
        text += QStringLiteral("\n自动抽奖尚余%1位未抽出，恢复后按“开始抽奖”继续。")
                    .arg(journal::remainingOf(*event.run));
    text += QStringLiteral("\n\n是否恢复上次的抽奖结果、参与名单和抽奖设置？");
    if (!event.problems.isEmpty())
        text += QStringLiteral("\n\n以下内容无法恢复：\n") + event.problems.join(u'\n');
    return text;
}

draw::ResultEntry resultEntry(const journal::ResultLine &line)
{
    const auto kind = line.kind == journal::ResultLine::Kind::Winner
                          ? draw::ResultEntry::Kind::Winner
                          : draw::ResultEntry::Kind::Prize;
    return {kind, line.text, line.prize, line.drawn};
}

} // namespace

bool MainWindow::offerRestore(const journal::LastEvent &event)
{
    if (!event.unsaved)
        return false;
    if (!plat::askQuestion(this, restoreQuestion(event), QStringLiteral("恢复"),
                           QStringLiteral("不恢复"))) {
        if (m_journal)
            m_journal->declined(event.path);
        return false;
    }
    restore(event);
    return true;
}

void MainWindow::restore(const journal::LastEvent &event)
{
    // Journaled first: should this run end as badly, its own journal brings
    // the event back again.
    if (m_journal)
        m_journal->restored(event);

    std::vector<draw::ResultEntry> entries;
    entries.reserve(event.results.size());
    for (const journal::ResultLine &line : event.results)
        entries.push_back(resultEntry(line));
    {
        const QScopedValueRollback restoring(m_restoring, true);
        m_results.restore(entries);
    }

    if (event.participants)
        m_participantPool.setLines(event.participants);

    if (event.settings) {
        const journal::DrawSettings &saved = *event.settings;
        // The session takes the settings as they were typed and the timer's
        // period as it was: before the interval is first edited the two
        // differ (10 shown, 20 s ticking), so neither is derived from the other.
        m_session->restoreSettings(restoredSettings(saved),
                                   static_cast<std::uint32_t>(saved.intervalMs));
        showSettings(m_session->settings());
    }
    if (event.run)
        m_session->resumeRun(event.run->prize, event.run->drawn);
    // The restored prize and its winners, and no winner held.
    m_heldEntry = -1;
    updateStage();
}
