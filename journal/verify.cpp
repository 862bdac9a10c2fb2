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

// A restore names the journal it restored, which names the one it restored
// in turn: a chain no real event makes this long is refused, and so is a
// loop.
constexpr int MaxRestores = 32;

Verdict verifyChain(const QString &journalPath, const std::shared_ptr<const plat::LineTable> &given,
                    const QString &givenSha, int depth);

class Checker
{
public:
    Checker(const QString &journalPath, std::shared_ptr<const plat::LineTable> given,
            QString givenSha, int depth)
        : m_folder(QFileInfo(journalPath).absolutePath()), m_given(std::move(given)),
          m_givenSha(std::move(givenSha)), m_depth(depth)
    {
    }

    Verdict run(const std::vector<JournalPiece> &chain)
    {
        for (const JournalPiece &piece : chain) {
            if (!piece.file.opened)
                return cannotRead(QStringLiteral("无法读取抽奖记录 %1：%2\n")
                                      .arg(QDir::toNativeSeparators(piece.path), piece.file.error));
            if (piece.file.empty)
                return cannotRead(QStringLiteral("抽奖记录 %1 是空的：没有可核对的内容。\n")
                                      .arg(QDir::toNativeSeparators(piece.path)));
        }
        m_pieces = int(chain.size());
        for (const JournalPiece &piece : chain) {
            m_piece = QFileInfo(piece.path).fileName();
            if (m_pieces > 1)
                m_verdict.report += QStringLiteral("记录文件：%1\n").arg(m_piece);
            if (!runPiece(piece.file, &piece == &chain.front()))
                return m_verdict;
        }
        m_verdict.report +=
            QStringLiteral("核对无误：%1次抽奖，%2位中奖者。\n").arg(m_draws).arg(m_winners);
        return m_verdict;
    }

private:
    bool runPiece(const JournalFile &file, bool first)
    {
        // A run's journal begins with the program's start; a piece written
        // after a failure, with the name of the piece before it. Anything
        // else is part of a journal, and a part cannot be checked as a whole.
        const QString opening =
            first ? QStringLiteral("program_start") : QStringLiteral("continued");
        m_line = file.events.empty() ? 1 : file.events.front().number;
        if (file.events.empty() || file.events.front().name() != opening)
            return failed(
                first ? QStringLiteral("%1不是程序开始的记录：这不是一次运行的完整记录。").arg(at())
                      : QStringLiteral("%1不是接续的记录。").arg(at()));
        for (const JournalFile::Line &line : file.events) {
            m_line = line.number;
            if (!std::all_of(file.badLines.begin(), file.badLines.end(),
                             [&](int bad) { return bad > m_line; }))
                return badLine(file.badLines.front());
            const QString name = line.name();
            const bool ok = name == QLatin1String("draw_start") ? drawStarted(line.event)
                            : name == QLatin1String("list_edit") ? drawStarted(line.event, true)
                            : name == QLatin1String("winner")   ? winner(line.event)
                            : name == QLatin1String("restore")  ? restored(line.event)
                            : name == QLatin1String("declined") ? declined(line.event)
                                                                : true;
            if (!ok)
                return false;
        }
        if (!file.badLines.empty())
            return badLine(file.badLines.front());
        if (file.lastLineCut)
            return failed(m_pieces > 1
                              ? QStringLiteral("%1的最后一行不完整：记录被截断了。").arg(m_piece)
                              : QStringLiteral("最后一行不完整：记录被截断了。"));
        return true;
    }

    bool badLine(int number)
    {
        m_line = number;
        return failed(QStringLiteral("%1不是完整的记录：记录被截断或改动过。").arg(at()));
    }

    // Where the current line is: its number, and its file when the journal
    // is in pieces.
    QString at() const
    {
        return m_pieces > 1 ? QStringLiteral("%1 第%2行").arg(m_piece).arg(m_line)
                            : QStringLiteral("第%1行").arg(m_line);
    }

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
            m_verdict.report += QStringLiteral("  抽奖中名单改动  参与：%1  名单指纹 %2\n")
                                    .arg(e.value(QStringLiteral("participants")).toInt())
                                    .arg(fingerprint(sha));
        else
            m_verdict.report += QStringLiteral("第%1次抽奖  奖项：%2  参与：%3  名单指纹 %4\n")
                                    .arg(m_draws)
                                    .arg(str(e, "prize"))
                                    .arg(e.value(QStringLiteral("participants")).toInt())
                                    .arg(fingerprint(sha));
        const QString draw =
            edit ? QStringLiteral("第%1次抽奖中的改动（%2）").arg(m_draws).arg(at())
                 : QStringLiteral("第%1次抽奖（%2）").arg(m_draws).arg(at());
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
                QStringLiteral("%1的中奖者“%2”之前没有开始抽奖的记录。").arg(at()).arg(text));
        const QString draw = QStringLiteral("第%1次抽奖（%2）").arg(m_draws).arg(at());
        if (!m_drawWinner.isNull())
            return failed(draw + QStringLiteral("记了第二位中奖者“%1”。").arg(text));
        const int copies = lists::copiesOf(*m_list, text);
        if (copies == 0)
            return failed(draw + QStringLiteral("的中奖者“%1”不在该次抽奖的名单中。").arg(text));
        // The pick is a line number of the list it was made from: that line
        // must be the winner, or the journal does not say how it was drawn.
        const qint64 index = e.value(QStringLiteral("index")).toInteger(-1);
        if (index < 0 || index >= m_list->count() || m_list->line(int(index)) != text)
            return failed(draw + QStringLiteral("的中奖者“%1”不在该次名单的第%2行（序号 %3）。")
                                     .arg(text)
                                     .arg(index + 1)
                                     .arg(e.value(QStringLiteral("index")).toVariant().toString()));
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
        const std::vector<ResultLine> results =
            resultsFromJson(e.value(QStringLiteral("results")).toArray());
        if (!checkRestoredFrom(e, results))
            return false;
        int restoredWinners = 0;
        for (const ResultLine &r : results) {
            if (r.kind != ResultLine::Kind::Winner)
                continue;
            // Drawn in the earlier run of the same event, and checked in
            // that run's journal just now.
            Wins &wins = m_wins[r.text];
            ++wins.count;
            wins.copies = std::max(wins.copies, wins.count);
            ++restoredWinners;
        }
        m_verdict.report += QStringLiteral("恢复自 %1：%2位中奖者（已在那份记录中核对）\n")
                                .arg(QDir::toNativeSeparators(str(e, "from")))
                                .arg(restoredWinners);
        m_list.reset();
        m_winnersSince.clear();
        m_drawWinner.clear();
        if (str(e, "list") != QLatin1String("kept"))
            return true;
        const QString sha = str(e, "sha256");
        m_list = loadKept(QStringLiteral("%1恢复的").arg(at()), sha);
        if (!m_list)
            return false;
        m_verdict.report += QStringLiteral("  名单 SHA-256 %1 与%2相符\n")
                                .arg(sha, QDir::toNativeSeparators(lists::pathOf(m_folder, sha)));
        return true;
    }

    // A restore is what the journal it names gives, replayed: the same
    // results, and the same list. That journal is checked first, whole.
    bool checkRestoredFrom(const QJsonObject &e, const std::vector<ResultLine> &results)
    {
        const QString what = QStringLiteral("%1的恢复").arg(at());
        const QString named = str(e, "from");
        // Beside this journal first: journals handed over in one folder are
        // checked there, wherever the organiser's computer kept them.
        QString from = QDir(m_folder).absoluteFilePath(QFileInfo(named).fileName());
        if (named.isEmpty())
            return failed(what + QStringLiteral("没有写明恢复自哪份记录。"));
        if (!QFileInfo::exists(from))
            from = named;
        if (!QFileInfo::exists(from))
            return failed(what + QStringLiteral("所指的记录 %1 不存在：恢复的结果无从核对。")
                                     .arg(QDir::toNativeSeparators(named)));
        if (m_depth >= MaxRestores)
            return failed(
                what +
                QStringLiteral("所指的记录又层层恢复自别的记录，超过%1层。").arg(MaxRestores));
        const Verdict earlier = verifyChain(from, m_given, m_givenSha, m_depth + 1);
        if (earlier.code != Verdict::Sound) {
            fault(what + QStringLiteral("所指的记录 %1 核对不符：%2")
                             .arg(QDir::toNativeSeparators(from), earlier.fault.trimmed()));
            if (earlier.code == Verdict::CannotRead)
                m_verdict.code = Verdict::CannotRead;
            return false;
        }
        const LastEvent replayed = replayJournal(from);
        if (results != replayed.results)
            return failed(
                what +
                QStringLiteral("的结果与记录 %1 中的不符。").arg(QDir::toNativeSeparators(from)));
        if (str(e, "list") == QLatin1String("kept") &&
            (!replayed.participants || lists::sha256(*replayed.participants) != str(e, "sha256")))
            return failed(
                what + QStringLiteral("的名单与记录 %1 最后一次抽奖时的名单除去其后的中奖者不符。")
                           .arg(QDir::toNativeSeparators(from)));
        return true;
    }

    bool declined(const QJsonObject &e)
    {
        m_verdict.report +=
            QStringLiteral("不恢复 %1 的结果\n").arg(QDir::toNativeSeparators(str(e, "from")));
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
            cannotRead(QStringLiteral("%1名单文件 %2 无法读取（%3）。\n").arg(what, path, why));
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
    Verdict cannotRead(const QString &why)
    {
        m_verdict.code = Verdict::CannotRead;
        m_verdict.fault = why;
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
    int m_depth = 0;
    Verdict m_verdict;
    QString m_piece; // the file of the current line
    int m_pieces = 1;
    int m_line = 0;
    int m_draws = 0;
    int m_winners = 0;
    // The list of the current list mark (a draw's start, or a restore): the
    // list the next winner is picked from, whose lines its index counts.
    std::shared_ptr<const plat::LineTable> m_list;
    QStringList m_winnersSince;
    QString m_drawWinner; // null until the current draw has one
    std::map<QString, Wins> m_wins;
};

Verdict verifyChain(const QString &journalPath, const std::shared_ptr<const plat::LineTable> &given,
                    const QString &givenSha, int depth)
{
    Verdict result =
        Checker(journalPath, given, givenSha, depth).run(readJournalChain(journalPath));
    // Nothing was checked: the reason alone.
    if (result.code == Verdict::CannotRead) {
        result.report.clear();
        return result;
    }
    result.report.prepend(
        QStringLiteral("抽奖记录：%1\n").arg(QDir::toNativeSeparators(journalPath)));
    return result;
}

} // namespace

QString fingerprint(const QString &sha256)
{
    return sha256.left(8);
}

Verdict verifyJournal(const QString &journalPath, const QString &listPath)
{
    Verdict verdict;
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
        if (given->count() == 0) {
            verdict.code = Verdict::CannotRead;
            verdict.fault = QStringLiteral("名单 %1 是空的：没有可核对的名单。\n")
                                .arg(QDir::toNativeSeparators(listPath));
            return verdict;
        }
        givenSha = lists::sha256(*given);
    }
    Verdict chain = verifyChain(journalPath, given, givenSha, 0);
    // The given list's fingerprint first, to hold against a draw's on the
    // stage or in a photo of it.
    if (given)
        chain.report.prepend(QStringLiteral("所给名单 %1  参与：%2  名单指纹 %3\n")
                                 .arg(QDir::toNativeSeparators(listPath))
                                 .arg(given->count())
                                 .arg(fingerprint(givenSha)));
    return chain;
}

} // namespace journal
