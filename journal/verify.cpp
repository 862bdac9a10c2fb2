#include "journal/verify.h"

#include "journal/journalfile.h"
#include "journal/keptlists.h"
#include "journal/lastevent.h"
#include "platform/core/errors.h"
#include "platform/core/formats/participantfile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <map>

namespace journal {

namespace {

QString str(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

class Checker
{
public:
    Checker(const QString &journalPath, std::shared_ptr<const plat::LineTable> given,
            QString givenSha)
        : m_folder(QFileInfo(journalPath).absolutePath()), m_given(std::move(given)),
          m_givenSha(std::move(givenSha))
    {
    }

    Verdict run(const JournalFile &file)
    {
        for (const JournalFile::Line &line : file.events) {
            m_line = line.number;
            if (!std::all_of(file.badLines.begin(), file.badLines.end(),
                             [&](int bad) { return bad > m_line; }))
                return fault(QStringLiteral("第%1行不是完整的记录：记录被截断或改动过。")
                                 .arg(file.badLines.front()));
            const QString name = line.name();
            const bool ok = name == QLatin1String("draw_start") ? drawStarted(line.event)
                            : name == QLatin1String("list_edit") ? drawStarted(line.event, true)
                            : name == QLatin1String("winner")   ? winner(line.event)
                            : name == QLatin1String("restore")  ? restored(line.event)
                                                                : true;
            if (!ok)
                return m_verdict;
        }
        if (!file.badLines.empty())
            return fault(QStringLiteral("第%1行不是完整的记录：记录被截断或改动过。")
                             .arg(file.badLines.front()));
        if (file.lastLineCut)
            return fault(QStringLiteral("最后一行不完整：记录被截断了。"));
        m_verdict.report +=
            QStringLiteral("核对无误：%1次抽奖，%2位中奖者。\n").arg(m_draws).arg(m_winners);
        return m_verdict;
    }

private:
    // A draw's start, or with `edit` the list changed during the draw: its
    // list is checked alike, and becomes the list the draw's winner must
    // come from.
    bool drawStarted(const QJsonObject &e, bool edit = false)
    {
        if (!edit) {
            ++m_draws;
            m_drawWinner.clear();
        }
        const QString sha = str(e, "sha256");
        const QString how = str(e, "list");
        if (edit)
            m_verdict.report += QStringLiteral("  抽奖中名单改动  参与：%1\n")
                                    .arg(e.value(QStringLiteral("participants")).toInt());
        else
            m_verdict.report += QStringLiteral("第%1次抽奖  奖项：%2  参与：%3\n")
                                    .arg(m_draws)
                                    .arg(str(e, "prize"))
                                    .arg(e.value(QStringLiteral("participants")).toInt());
        const QString draw =
            edit ? QStringLiteral("第%1次抽奖中的改动（第%2行）").arg(m_draws).arg(m_line)
                 : QStringLiteral("第%1次抽奖（第%2行）").arg(m_draws).arg(m_line);
        std::shared_ptr<const plat::LineTable> list;
        QString source;
        if (how == QLatin1String("derived")) {
            if (!m_list)
                return failed(draw +
                              QStringLiteral("的名单记为由上一次的名单推出，但此前没有名单。"));
            list = derived();
            if (lists::sha256(*list) != sha)
                return failed(draw + QStringLiteral("的名单与上一次的名单除去其后的中奖者不符。"));
            source = QStringLiteral("上一次的名单除去其后的中奖者");
        } else if (m_given && m_givenSha == sha) {
            list = m_given;
            source = QStringLiteral("所给名单");
        } else if (how.isEmpty() && m_list && lists::sha256(*(list = derived())) == sha) {
            // A journal of an older version says nothing of where its list
            // came from: the previous list less its winners is tried first.
            source = QStringLiteral("上一次的名单除去其后的中奖者");
        } else if (m_given && !edit) {
            // The list given is the one the event began with; one typed
            // into during a draw is checked with its kept file.
            return failed(draw + QStringLiteral("的名单与所给名单不符（SHA-256 %1）。").arg(sha));
        } else if (how == QLatin1String("kept")) {
            if (!(list = loadKept(draw, sha)))
                return false;
            source = QDir::toNativeSeparators(lists::pathOf(m_folder, sha));
        } else {
            return failed(
                draw +
                QStringLiteral("的名单没有保存在记录旁，无法核对；可以在命令行上给出名单文件。"));
        }
        m_verdict.report += QStringLiteral("  名单 SHA-256 %1 与%2相符\n").arg(sha, source);
        m_list = std::move(list);
        m_winnersSince.clear();
        return true;
    }

    bool winner(const QJsonObject &e)
    {
        const QString text = str(e, "text");
        if (!m_list)
            return failed(
                QStringLiteral("第%1行的中奖者“%2”之前没有开始抽奖的记录。").arg(m_line).arg(text));
        const QString draw = QStringLiteral("第%1次抽奖（第%2行）").arg(m_draws).arg(m_line);
        if (!m_drawWinner.isNull())
            return failed(draw + QStringLiteral("记了第二位中奖者“%1”。").arg(text));
        const int copies = lists::copiesOf(*m_list, text);
        if (copies == 0)
            return failed(draw + QStringLiteral("的中奖者“%1”不在该次抽奖的名单中。").arg(text));
        Wins &wins = m_wins[text];
        ++wins.count;
        wins.copies = std::max(wins.copies, copies);
        if (wins.count > wins.copies)
            return failed(draw +
                          QStringLiteral("：“%1”在本次活动中第%2次中奖，而名单中只有它%3行。")
                              .arg(text)
                              .arg(wins.count)
                              .arg(wins.copies));
        m_verdict.report += QStringLiteral("  中奖：%1\n").arg(text);
        m_drawWinner = text;
        m_winnersSince << text;
        ++m_winners;
        return true;
    }

    bool restored(const QJsonObject &e)
    {
        int restoredWinners = 0;
        for (const ResultLine &r : resultsFromJson(e.value(QStringLiteral("results")).toArray())) {
            if (r.kind != ResultLine::Kind::Winner)
                continue;
            // Drawn in the earlier run of the same event, and checked with
            // that run's journal.
            Wins &wins = m_wins[r.text];
            ++wins.count;
            wins.copies = std::max(wins.copies, wins.count);
            ++restoredWinners;
        }
        m_verdict.report += QStringLiteral("恢复自 %1：%2位中奖者（在那份记录中核对）\n")
                                .arg(QDir::toNativeSeparators(str(e, "from")))
                                .arg(restoredWinners);
        m_list.reset();
        m_winnersSince.clear();
        m_drawWinner.clear();
        if (str(e, "list") != QLatin1String("kept"))
            return true;
        const QString sha = str(e, "sha256");
        m_list = loadKept(QStringLiteral("第%1行恢复的").arg(m_line), sha);
        if (!m_list)
            return false;
        m_verdict.report += QStringLiteral("  名单 SHA-256 %1 与%2相符\n")
                                .arg(sha, QDir::toNativeSeparators(lists::pathOf(m_folder, sha)));
        return true;
    }

    std::shared_ptr<const plat::LineTable> derived() const
    {
        return lists::lessWinners(m_list, m_winnersSince);
    }

    std::shared_ptr<const plat::LineTable> loadKept(const QString &what, const QString &sha)
    {
        const QString path = QDir::toNativeSeparators(lists::pathOf(m_folder, sha));
        QString fileSha, why;
        auto list = lists::load(lists::pathOf(m_folder, sha), fileSha, why);
        if (!list)
            failed(what + QStringLiteral("名单文件 %1 无法读取（%2）。").arg(path, why));
        else if (fileSha != sha)
            failed(what +
                   QStringLiteral("名单文件 %1 已被改动：其 SHA-256 为 %2。").arg(path, fileSha));
        else
            return list;
        return nullptr;
    }

    bool failed(const QString &why)
    {
        fault(why);
        return false;
    }
    Verdict fault(const QString &why)
    {
        m_verdict.code = Verdict::Fault;
        m_verdict.fault = QStringLiteral("核对不符：%1\n").arg(why);
        return m_verdict;
    }

    struct Wins
    {
        int count = 0;
        int copies = 0;
    };

    QString m_folder;
    std::shared_ptr<const plat::LineTable> m_given;
    QString m_givenSha;
    Verdict m_verdict;
    int m_line = 0;
    int m_draws = 0;
    int m_winners = 0;
    std::shared_ptr<const plat::LineTable> m_list; // of the current draw
    QStringList m_winnersSince;
    QString m_drawWinner; // null until the current draw has one
    std::map<QString, Wins> m_wins;
};

} // namespace

Verdict verifyJournal(const QString &journalPath, const QString &listPath)
{
    Verdict verdict;
    const JournalFile file = readJournalFile(journalPath);
    if (!file.opened) {
        verdict.code = Verdict::CannotRead;
        verdict.fault = QStringLiteral("无法读取抽奖记录 %1：%2\n")
                            .arg(QDir::toNativeSeparators(journalPath), file.error);
        return verdict;
    }
    std::shared_ptr<const plat::LineTable> given;
    QString givenSha;
    if (!listPath.isEmpty()) {
        try {
            given = plat::readParticipantFile(listPath).lines;
        } catch (const plat::Error &e) {
            verdict.code = Verdict::CannotRead;
            verdict.fault = QStringLiteral("无法读取名单：%1\n").arg(e.message());
            return verdict;
        }
        givenSha = lists::sha256(*given);
    }
    Verdict result = Checker(journalPath, given, givenSha).run(file);
    result.report.prepend(
        QStringLiteral("抽奖记录：%1\n").arg(QDir::toNativeSeparators(journalPath)));
    return result;
}

} // namespace journal
