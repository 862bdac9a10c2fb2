#include "journal/lastevent.h"

#include "journal/journal.h"
#include "journal/journalfile.h"
#include "journal/keptlists.h"
#include "platform/core/rules/intconv.h"

#include "platform/core/errors.h"
#include "platform/core/formats/textfile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include <algorithm>
#include <set>

namespace journal {

JournalFile readJournalFile(const QString &path)
{
    JournalFile out;
    QByteArray bytes;
    try {
        bytes = plat::readFileBytes(path, JournalCapacity);
    } catch (const plat::Error &e) {
        out.error = e.message();
        return out;
    }
    out.opened = true;
    out.empty = bytes.isEmpty();
    qsizetype from = 0;
    int number = 0;
    while (from < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', from);
        const bool broken = end < 0;
        if (broken)
            end = bytes.size();
        ++number;
        const QByteArray line = bytes.mid(from, end - from);
        from = end + 1;
        if (line.trimmed().isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error == QJsonParseError::NoError && doc.isObject())
            out.events.push_back({number, doc.object()});
        else if (broken)
            out.lastLineCut = true;
        else
            out.badLines.push_back(number);
    }
    return out;
}

QString continuedFrom(const JournalFile &file)
{
    if (file.events.empty() || file.events.front().name() != QLatin1String("continued"))
        return {};
    // Only ever a name in the same folder: a "from" with a path in it
    // leads nowhere else.
    return QFileInfo(file.events.front().event.value(QStringLiteral("from")).toString()).fileName();
}

std::vector<JournalPiece> readJournalChain(const QString &path)
{
    std::vector<JournalPiece> chain;
    const QDir folder = QFileInfo(path).absoluteDir();
    QStringList seen;
    QString next = QFileInfo(path).absoluteFilePath();
    while (!next.isEmpty() && !seen.contains(next)) {
        seen << next;
        JournalFile file = readJournalFile(next);
        const QString from = file.opened ? continuedFrom(file) : QString();
        chain.insert(chain.begin(), {next, std::move(file)});
        next = from.isEmpty() ? QString() : folder.absoluteFilePath(from);
    }
    return chain;
}

std::optional<JournalName> journalName(const QString &fileName)
{
    const QString suffix = QStringLiteral(".jsonl");
    if (!fileName.endsWith(suffix))
        return std::nullopt;
    const QString base = fileName.chopped(suffix.size());
    // yyyy-MM-ddTHH-mm-ss
    static constexpr char Pattern[] = "0000-00-00T00-00-00";
    constexpr int StemLength = sizeof Pattern - 1;
    if (base.size() < StemLength)
        return std::nullopt;
    for (int k = 0; k < StemLength; ++k) {
        const QChar c = base[k];
        if (Pattern[k] == '0' ? !(c >= u'0' && c <= u'9') : c != QLatin1Char(Pattern[k]))
            return std::nullopt;
    }
    JournalName name{base.left(StemLength), 1};
    if (base.size() > StemLength) {
        const QString number = base.mid(StemLength + 1);
        if (base[StemLength] != u'-' || number.isEmpty() || number.size() > 6 ||
            number.startsWith(u'0') || !std::all_of(number.begin(), number.end(), [](QChar c) {
                return c >= u'0' && c <= u'9';
            }))
            return std::nullopt;
        name.number = number.toInt();
    }
    return name;
}

namespace {

const QString Kept = QStringLiteral("kept");
const QString Derived = QStringLiteral("derived");

QString str(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

// The interval field's text, or for a journal that did not write it the
// period's whole seconds.
QString intervalOf(const QJsonObject &o, qint64 intervalMs)
{
    return o.contains(QStringLiteral("interval")) ? str(o, "interval")
                                                  : QString::number(intervalMs / 1000);
}

// A place in the journal where the participant list is known by its hash: a
// draw's start or a restore; and the winners drawn on it.
struct ListMark
{
    QString sha256;
    QString how; // "kept", "derived", "not_kept", "" in a journal of an older version, "none"
    QStringList winnersAfter;
};

// The participant list at the last mark, less the winners since; null with
// a sentence in `problems` when it cannot be had.
std::shared_ptr<const plat::LineTable> participantsAt(const std::vector<ListMark> &marks,
                                                      const QString &folder, QStringList &problems)
{
    const int last = int(marks.size()) - 1;
    int base = last;
    while (base >= 0 && marks[base].how == Derived)
        --base;
    const QString lost = QStringLiteral("参与名单未能恢复：");
    if (base < 0) {
        problems << lost + QStringLiteral("记录中缺少名单的来处。");
        return nullptr;
    }
    const ListMark &kept = marks[base];
    if (kept.how != Kept) {
        if (kept.how.isEmpty())
            problems << lost + QStringLiteral("这份记录由旧版本写下，没有保存名单。");
        else if (kept.how == QLatin1String("none"))
            problems << lost + QStringLiteral("上次恢复时就没有名单。");
        else
            problems << lost + QStringLiteral("抽奖时名单没能保存到磁盘。");
        return nullptr;
    }
    const QString file = lists::pathOf(folder, kept.sha256);
    QString sha, why;
    std::shared_ptr<const plat::LineTable> table = lists::load(file, sha, why);
    if (!table) {
        problems << lost + QStringLiteral("名单文件 %1 无法读取（%2）。")
                               .arg(QDir::toNativeSeparators(file), why);
        return nullptr;
    }
    if (sha != kept.sha256) {
        problems
            << lost + QStringLiteral("名单文件 %1 已被改动。").arg(QDir::toNativeSeparators(file));
        return nullptr;
    }
    // A derived list is not hashed again: the journal wrote "derived" only
    // after finding the list equal to the one before it less the winners
    // since, and the file it starts from has just been checked. (--verify
    // checks every hash; a restore must be quick.)
    for (int m = base + 1; m <= last; ++m)
        table = lists::lessWinners(std::move(table), marks[m - 1].winnersAfter);
    return lists::lessWinners(std::move(table), marks[last].winnersAfter);
}

// A journal's pieces as one file: their events in order, without the
// "continued" marks. A piece that cannot be read is named in `problems`:
// what came before it is lost, what follows is still restored.
JournalFile asOneFile(const std::vector<JournalPiece> &chain, QStringList &problems)
{
    JournalFile whole;
    for (const JournalPiece &piece : chain) {
        const JournalFile &file = piece.file;
        if (!file.opened) {
            problems << QStringLiteral("抽奖记录 %1 无法读取（%2）。")
                            .arg(QDir::toNativeSeparators(piece.path), file.error);
            continue;
        }
        whole.opened = true;
        for (const JournalFile::Line &line : file.events)
            if (line.name() != QLatin1String("continued"))
                whole.events.push_back(line);
        whole.badLines.insert(whole.badLines.end(), file.badLines.begin(), file.badLines.end());
        whole.lastLineCut = whole.lastLineCut || file.lastLineCut;
    }
    return whole;
}

// Whether a run's journal ends the walk back to the last event: it holds
// results, or the operator's answer to the question.
bool holdsResultsOrAnswer(const JournalFile &file)
{
    return std::any_of(file.events.begin(), file.events.end(), [](const JournalFile::Line &line) {
        const QString name = line.name();
        return name == QLatin1String("winner") || name == QLatin1String("prize") ||
               name == QLatin1String("restore") || name == QLatin1String("declined");
    });
}

LastEvent replayFile(const QString &path, const JournalFile &file, QStringList chainProblems,
                     bool listEvenIfSaved)
{
    LastEvent out;
    out.path = path;
    out.problems = std::move(chainProblems);
    if (!file.opened)
        return out;

    std::vector<ListMark> marks;
    QString drawPrize;
    bool olderVersion = false;
    bool listChanged = false; // imported or cleared after the last draw
    bool deletionLost = false;
    for (const JournalFile::Line &line : file.events) {
        const QJsonObject &e = line.event;
        const QString name = line.name();
        if (name == QLatin1String("draw_start")) {
            DrawSettings settings;
            settings.automatic = str(e, "mode") == QLatin1String("automatic");
            settings.prize = str(e, "prize");
            settings.quota = str(e, "quota");
            settings.intervalMs = e.value(QStringLiteral("interval_ms")).toInteger();
            settings.interval = intervalOf(e, settings.intervalMs);
            out.settings = settings;
            drawPrize = settings.prize;
            // Each draw of an automatic run says how many winners the run
            // had before it; an older journal does not, and its run is not
            // taken up again.
            if (settings.automatic && e.contains(QStringLiteral("run_drawn")))
                out.run = UnfinishedRun{settings.prize, settings.quota,
                                        e.value(QStringLiteral("run_drawn")).toInt()};
            else
                out.run.reset();
            if (!e.contains(QStringLiteral("list")))
                olderVersion = true;
            marks.push_back({str(e, "sha256"), str(e, "list"), {}});
            listChanged = false;
        } else if (name == QLatin1String("winner")) {
            const QString text = str(e, "text");
            out.results.push_back(
                {ResultLine::Kind::Winner, text, drawPrize, timeFromJson(str(e, "time"))});
            out.unsaved = true;
            if (!marks.empty())
                marks.back().winnersAfter << text;
            if (out.run)
                ++out.run->drawn;
        } else if (name == QLatin1String("list_edit")) {
            // The list changed during the draw, and its winner came from
            // the new one: a mark like a draw's start, but no draw.
            marks.push_back({str(e, "sha256"), str(e, "list"), {}});
            listChanged = false;
        } else if (name == QLatin1String("run_end")) {
            // Only a run the window's closing broke off may go on.
            if (str(e, "reason") != QLatin1String("closed"))
                out.run.reset();
        } else if (name == QLatin1String("prize")) {
            out.results.push_back({ResultLine::Kind::Prize, str(e, "text"), {}, {}});
            out.unsaved = true;
        } else if (name == QLatin1String("line_deleted")) {
            const int index = e.value(QStringLiteral("index")).toInt(-1);
            const QString text = str(e, "text");
            if (index >= 0 && index < int(out.results.size()) && out.results[index].text == text)
                out.results.erase(out.results.begin() + index);
            else if (!out.results.empty() && out.results.back().text == text)
                out.results.pop_back();
            else
                deletionLost = true;
        } else if (name == QLatin1String("save")) {
            if (e.value(QStringLiteral("ok")).toBool())
                out.unsaved = false;
        } else if (name == QLatin1String("restore")) {
            out.results = resultsFromJson(e.value(QStringLiteral("results")).toArray());
            out.unsaved = e.value(QStringLiteral("unsaved")).toBool();
            out.settings.reset();
            if (e.contains(QStringLiteral("settings"))) {
                out.settings = settingsFromJson(e.value(QStringLiteral("settings")).toObject());
                drawPrize = out.settings->prize;
            }
            out.run.reset();
            if (e.contains(QStringLiteral("run")))
                out.run = runFromJson(e.value(QStringLiteral("run")).toObject());
            marks.push_back(
                {str(e, "sha256"),
                 e.contains(QStringLiteral("list")) ? str(e, "list") : QStringLiteral("none"),
                 {}});
            listChanged = false;
        } else if (name == QLatin1String("import") || name == QLatin1String("clear")) {
            listChanged = !marks.empty();
        } else if (name == QLatin1String("declined")) {
            // 不恢复: this run started clean.
            out.unsaved = false;
        }
        // Any other event, of this version or a later one, changes nothing
        // that is restored.
    }

    if (file.lastLineCut)
        out.problems << QStringLiteral("记录的最后一行不完整（写入时程序中断），已略过。");
    if (!file.badLines.empty())
        out.problems << QStringLiteral("记录中有%1行无法读取，已略过。").arg(file.badLines.size());
    if (olderVersion)
        out.problems << QStringLiteral(
            "这份记录由旧版本写下：奖项名称和“删除一行”没有记录，结果中只有中奖者。");
    if (deletionLost)
        out.problems << QStringLiteral("有“删除一行”的记录与结果对不上，未能照做。");
    if (!marks.empty() && (out.unsaved || listEvenIfSaved))
        out.participants = participantsAt(marks, QFileInfo(path).absolutePath(), out.problems);
    if (out.run && remainingOf(*out.run) == 0)
        out.run.reset();
    if (out.participants && listChanged)
        out.problems << QStringLiteral("最后一次抽奖之后名单曾被清空或重新导入：恢复的是最后一次抽"
                                       "奖时的名单，已除去此后的中奖者。");

    for (const ResultLine &r : out.results) {
        if (r.kind == ResultLine::Kind::Winner) {
            ++out.winners;
            out.lastWinner = r.drawn;
        }
    }
    return out;
}

} // namespace

LastEvent replayJournal(const QString &path, bool listEvenIfSaved)
{
    QStringList problems;
    const JournalFile file = asOneFile(readJournalChain(path), problems);
    return replayFile(path, file, problems, listEvenIfSaved);
}

QStringList journalsIn(const QString &folder)
{
    std::vector<std::pair<JournalName, QString>> found;
    const QDir dir(folder);
    // No name filter: it would be a QRegularExpression (see journalName).
    // Not only QDir::Files either: a name that is a link to a device or a
    // pipe is a journal that cannot be read, and is said to be one.
    for (const QString &file :
         dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (const std::optional<JournalName> name = journalName(file))
            found.push_back({*name, dir.absoluteFilePath(file)});
    }
    std::sort(found.begin(), found.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList paths;
    for (const auto &j : found)
        paths << j.second;
    return paths;
}

namespace {

// The walk back from the newest journal to the last event: each run's
// journal is read with its pieces; one that holds results or an answer ends
// the walk.
struct Walk
{
    QStringList read;                    // every piece read, newest first
    QString last;                        // the journal that ended the walk, or empty
    std::vector<JournalPiece> lastChain; // with its pieces
};

Walk walkBack(const QString &folder, const QString &exceptPath)
{
    Walk walk;
    const QString except =
        exceptPath.isEmpty() ? QString() : QFileInfo(exceptPath).absoluteFilePath();
    const QStringList journals = journalsIn(folder);
    std::set<QString> done;
    for (auto j = journals.crbegin(); j != journals.crend(); ++j) {
        if (*j == except || done.count(*j))
            continue;
        std::vector<JournalPiece> chain = readJournalChain(*j);
        bool answers = false;
        for (auto piece = chain.crbegin(); piece != chain.crend(); ++piece) {
            done.insert(piece->path);
            walk.read << piece->path;
            answers = answers || holdsResultsOrAnswer(piece->file);
        }
        if (answers) {
            walk.last = *j;
            walk.lastChain = std::move(chain);
            break;
        }
    }
    return walk;
}

} // namespace

QStringList journalsToRestore(const QString &folder, const QString &exceptPath)
{
    QStringList read = walkBack(folder, exceptPath).read;
    std::reverse(read.begin(), read.end());
    return read;
}

std::optional<LastEvent> readLastEvent(const QString &folder, const QString &exceptPath)
{
    Walk walk = walkBack(folder, exceptPath);
    if (walk.last.isEmpty())
        return std::nullopt;
    // Nothing is offered back from an event that was saved: its list, which
    // can take most of a second to read, is not wanted.
    QStringList problems;
    const JournalFile file = asOneFile(walk.lastChain, problems);
    return replayFile(walk.last, file, problems, false);
}

QJsonArray resultsToJson(const std::vector<ResultLine> &results)
{
    QJsonArray array;
    for (const ResultLine &r : results) {
        QJsonObject o{{QStringLiteral("kind"), r.kind == ResultLine::Kind::Prize
                                                   ? QStringLiteral("prize")
                                                   : QStringLiteral("winner")},
                      {QStringLiteral("text"), r.text}};
        if (r.kind == ResultLine::Kind::Winner) {
            o.insert(QStringLiteral("prize"), r.prize);
            if (r.drawn.isValid())
                o.insert(QStringLiteral("drawn"), DrawJournal::timeStamp(r.drawn));
        }
        array.append(o);
    }
    return array;
}

std::vector<ResultLine> resultsFromJson(const QJsonArray &array)
{
    std::vector<ResultLine> results;
    results.reserve(std::size_t(array.size()));
    for (const QJsonValue &v : array) {
        const QJsonObject o = v.toObject();
        const bool winner = str(o, "kind") == QLatin1String("winner");
        results.push_back({winner ? ResultLine::Kind::Winner : ResultLine::Kind::Prize,
                           str(o, "text"), str(o, "prize"),
                           winner ? timeFromJson(str(o, "drawn")) : QDateTime()});
    }
    return results;
}

QJsonObject settingsToJson(const DrawSettings &settings)
{
    return {{QStringLiteral("mode"),
             settings.automatic ? QStringLiteral("automatic") : QStringLiteral("manual")},
            {QStringLiteral("prize"), settings.prize},
            {QStringLiteral("quota"), settings.quota},
            {QStringLiteral("interval_ms"), settings.intervalMs},
            {QStringLiteral("interval"), settings.interval}};
}

DrawSettings settingsFromJson(const QJsonObject &o)
{
    const qint64 intervalMs = o.value(QStringLiteral("interval_ms")).toInteger();
    return {str(o, "mode") == QLatin1String("automatic"), str(o, "prize"), str(o, "quota"),
            intervalMs, intervalOf(o, intervalMs)};
}

QJsonObject runToJson(const UnfinishedRun &run)
{
    return {{QStringLiteral("prize"), run.prize},
            {QStringLiteral("quota"), run.quota},
            {QStringLiteral("drawn"), run.drawn}};
}

UnfinishedRun runFromJson(const QJsonObject &o)
{
    return {str(o, "prize"), str(o, "quota"), o.value(QStringLiteral("drawn")).toInt()};
}

int remainingOf(const UnfinishedRun &run)
{
    std::int32_t quota = 0;
    try {
        quota = plat::strToInt(run.quota);
    } catch (...) {
        // A quota that is no number ends a run at its first winner.
        return 0;
    }
    return std::max(0, std::max<std::int32_t>(quota, 1) - run.drawn);
}

QDateTime timeFromJson(const QString &stamp)
{
    // Shown in the local time of the reader; the offset keeps the instant.
    const QDateTime when = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    return when.isValid() ? when.toLocalTime() : QDateTime();
}

} // namespace journal
