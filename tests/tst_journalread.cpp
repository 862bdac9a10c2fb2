// The journal read back: the last event replayed from journals the draw
// session really wrote (results, settings, the participant list rebuilt from
// the kept list), a restore that is itself restored, damaged and older
// journals, the rule that removes kept lists, and the check of a journal
// that --verify runs.

#include "draw/drawsession.h"
#include "draw/resultslist.h"
#include "journal/journal.h"
#include "journal/keptlists.h"
#include "journal/lastevent.h"
#include "journal/verify.h"
#include "platform/core/lines/linemirror.h"
#include "platform/core/lines/linestore.h"
#include "platform/core/rules/intervaltimer.h"
#include "tests/participantlists.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

using journal::LastEvent;
using journal::ResultLine;
using journal::Verdict;

namespace {

const QString Eight =
    QStringLiteral("张三\n李四\n王五\n赵六\n钱七\n孙八\n13800138000\n13912345678\n");

QString textOf(const plat::LineTable &table)
{
    return plat::LineStore(std::shared_ptr<const plat::LineTable>(&table, [](auto *) {})).text();
}

QList<QJsonObject> eventsIn(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QJsonObject> events;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty())
            events << QJsonDocument::fromJson(line).object();
    return events;
}

QStringList listsOf(const QList<QJsonObject> &events)
{
    QStringList out;
    for (const QJsonObject &e : events)
        if (e.contains(QStringLiteral("list")))
            out << e[QStringLiteral("list")].toString();
    return out;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString sha256Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// `path` made a special file: a pipe nobody writes to, or a link to a
// device that never ends. Empty when it was made, or why not.
QString makeSpecial(const QString &path, const QString &kind)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path);
    Q_UNUSED(kind);
    return QStringLiteral("no pipes or devices in a folder on Windows");
#else
    QFile::remove(path);
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(name.constData(), 0600) == 0 ? QString() : QStringLiteral("mkfifo failed");
    return QFile::link(QStringLiteral("/dev/zero"), path) ? QString() : QStringLiteral("no link");
#endif
}

// One run of the program as the window drives it, on a real session, a
// real journal and the real results, without widgets.
struct Run
{
    explicit Run(const QString &folder) : journal(folder)
    {
        journal.programStarted(QStringLiteral("test"));
        session.setJournal(&journal);
        timer.setInterval(600000);
    }
    void automatic(const QString &prize, int quota)
    {
        const draw::DrawSettings s{true, true, prize, QString::number(quota),
                                   QStringLiteral("600")};
        session.setSettings(s);
        session.startPressed();
        // A stop before the worker's first pick makes the pick itself.
        for (int k = 0; k < quota && session.isRolling(); ++k)
            session.timerTicked();
    }
    void manual(const QString &prize, const QString &quota = QStringLiteral("1"))
    {
        session.setSettings({false, true, prize, quota, QStringLiteral("600")});
        session.startPressed();
        session.startPressed();
    }
    std::vector<ResultLine> expected() const
    {
        std::vector<ResultLine> out;
        for (const draw::ResultEntry &e : results.entries())
            out.push_back({e.kind == draw::ResultEntry::Kind::Prize ? ResultLine::Kind::Prize
                                                                    : ResultLine::Kind::Winner,
                           e.text,
                           e.prize,
                           {}});
        return out;
    }

    journal::DrawJournal journal;
    Participants participants;
    plat::IntervalTimer timer;
    draw::ResultsList results;
    draw::DrawSession session{participants, timer, results};
};

// Results compared without their times, which the journal takes itself.
std::vector<ResultLine> untimed(std::vector<ResultLine> results)
{
    for (ResultLine &r : results)
        r.drawn = {};
    return results;
}

QString describe(const std::vector<ResultLine> &results)
{
    QStringList out;
    for (const ResultLine &r : results)
        out << (r.kind == ResultLine::Kind::Prize ? QStringLiteral("[%1]").arg(r.text)
                                                  : QStringLiteral("%1(%2)").arg(r.text, r.prize));
    return out.join(u' ');
}

} // namespace

class TestJournalRead : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void lastEventAsItStood();
    void savedEventIsNotUnsaved();
    void listKeptOnceForSuccessiveDraws();
    void restoredEventRestoresAgain();
    void damaged_data();
    void damaged();
    void olderVersion();
    void newestJournalIsRead();
    void notJournals_data();
    void notJournals();
    void clockSetBack();
    void unansweredRunPassedOver();
    void removalRule();
    void keptThroughOwnTemporary();
    void verify_data();
    void verify();
    void verifyRestore_data();
    void verifyRestore();
    void verifyRepeatWinners_data();
    void verifyRepeatWinners();
    void unfinishedRun_data();
    void unfinishedRun();
    void listEdit_data();
    void listEdit();

private:
    QString folder(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }
    // A run of two prizes with a deleted line, flushed; its journal's path.
    QString eventRun(const QString &where, Run *&kept)
    {
        auto *run = new Run(where);
        run->participants.setText(Eight);
        run->results.addPrize(QStringLiteral("一等奖"));
        run->automatic(QStringLiteral("一等奖"), 3);
        run->results.addPrize(QStringLiteral("二等奖"));
        run->manual(QStringLiteral("二等奖"));
        run->manual(QStringLiteral("二等奖"), QStringLiteral("两名"));
        run->results.removeLast(); // the operator takes the last winner back
        run->journal.flush();
        kept = run;
        return run->journal.path();
    }

    QTemporaryDir dir;
};

void TestJournalRead::lastEventAsItStood()
{
    Run *run = nullptr;
    const QString path = eventRun(folder("as-it-stood"), run);
    const std::unique_ptr<Run> owner(run);

    const std::optional<LastEvent> last = journal::readLastEvent(folder("as-it-stood"), QString());
    QVERIFY(last);
    QCOMPARE(last->path, path);
    QVERIFY2(last->problems.isEmpty(), qPrintable(last->problems.join(u'\n')));
    QCOMPARE(describe(untimed(last->results)), describe(run->expected()));
    QCOMPARE(untimed(last->results), run->expected());
    QCOMPARE(last->results.size(), std::size_t(6)); // two prizes, three and one winners
    QVERIFY(last->unsaved);
    QCOMPARE(last->winners, 4);
    QVERIFY(last->lastWinner.isValid());
    QVERIFY(qAbs(last->lastWinner.msecsTo(QDateTime::currentDateTime())) < 60000);
    // The last draw's settings, its quota as typed.
    QVERIFY(last->settings);
    QCOMPARE(*last->settings,
             (journal::DrawSettings{false, QStringLiteral("二等奖"), QStringLiteral("两名"), 600000,
                                    QStringLiteral("600")}));
    // The list at the last draw less its winner: taking a winner out of the
    // results does not put it back on the list.
    QVERIFY(last->participants);
    QCOMPARE(textOf(*last->participants), run->participants.text());
    QCOMPARE(last->participants->count(), 3); // eight less five winners
}

void TestJournalRead::savedEventIsNotUnsaved()
{
    Run run(folder("saved"));
    run.participants.setText(Eight);
    run.results.addPrize(QStringLiteral("一等奖"));
    run.manual(QStringLiteral("一等奖"));
    run.journal.saved(QStringLiteral("/tmp/结果.txt"), QStringLiteral("Cannot create file"));
    run.journal.flush();
    QVERIFY(journal::replayJournal(run.journal.path()).unsaved); // a failed save saves nothing
    run.journal.saved(QStringLiteral("/tmp/结果.txt"), QString());
    run.journal.flush();
    QVERIFY(!journal::replayJournal(run.journal.path()).unsaved);
    run.results.addPrize(QStringLiteral("二等奖"));
    run.journal.flush();
    const LastEvent last = journal::replayJournal(run.journal.path());
    QVERIFY(last.unsaved);
    QCOMPARE(last.results.size(), std::size_t(3));
}

void TestJournalRead::listKeptOnceForSuccessiveDraws()
{
    const QString where = folder("kept-once");
    Run run(where);
    run.participants.setText(Eight);
    run.automatic(QStringLiteral("一等奖"), 3);
    run.manual(QStringLiteral("二等奖"));
    // A list typed in afresh is kept anew; the same list again is not.
    run.participants.setText(QStringLiteral("甲\r\n乙\r\n丙"));
    run.manual(QStringLiteral("三等奖"));
    run.participants.setText(Eight);
    run.manual(QStringLiteral("三等奖"));
    run.journal.flush();

    QCOMPARE(
        listsOf(eventsIn(run.journal.path())),
        (QStringList{QStringLiteral("kept"), QStringLiteral("derived"), QStringLiteral("derived"),
                     QStringLiteral("derived"), QStringLiteral("kept"), QStringLiteral("kept")}));
    // Two files, each named by the hash of its bytes; no temporary left.
    const QDir lists(journal::lists::folderOf(where));
    const QStringList files = lists.entryList(QDir::Files);
    QCOMPARE(files.size(), 2);
    for (const QString &file : files)
        QCOMPARE(sha256Of(readFile(lists.filePath(file))) + QStringLiteral(".txt"), file);
    const QString first = eventsIn(run.journal.path())[1][QStringLiteral("sha256")].toString();
    QCOMPARE(readFile(journal::lists::pathOf(where, first)),
             QString(Eight).replace(u'\n', QStringLiteral("\r\n")).toUtf8());
}

void TestJournalRead::restoredEventRestoresAgain()
{
    const QString where = folder("again");
    Run *first = nullptr;
    eventRun(where, first);
    std::unique_ptr<Run> owner(first);
    const LastEvent last = *journal::readLastEvent(where, QString());
    const QString rest = first->participants.text();
    owner.reset();

    // The next start restores it, draws once more and is killed: only its
    // own journal is needed to restore again.
    Run second(where);
    second.journal.restored(last);
    std::vector<draw::ResultEntry> entries;
    for (const ResultLine &r : last.results)
        entries.push_back({r.kind == ResultLine::Kind::Prize ? draw::ResultEntry::Kind::Prize
                                                             : draw::ResultEntry::Kind::Winner,
                           r.text, r.prize, r.drawn});
    second.results.restore(entries);
    second.participants.setText(textOf(*last.participants));
    second.manual(QStringLiteral("三等奖"), QStringLiteral("5"));
    second.journal.flush();
    QCOMPARE(listsOf(eventsIn(second.journal.path())),
             (QStringList{QStringLiteral("kept"), QStringLiteral("derived")}));
    QVERIFY(!rest.isEmpty());

    // The first run's journal and lists gone: the second's stand alone.
    QVERIFY(QFile::remove(last.path));
    for (const QString &file : QDir(journal::lists::folderOf(where)).entryList(QDir::Files)) {
        const QString sha = file.chopped(4);
        if (!journal::lists::namedBy(second.journal.path()).contains(sha))
            QVERIFY(QFile::remove(journal::lists::pathOf(where, sha)));
    }
    const std::optional<LastEvent> again = journal::readLastEvent(where, QString());
    QVERIFY(again);
    QCOMPARE(again->path, second.journal.path());
    QVERIFY2(again->problems.isEmpty(), qPrintable(again->problems.join(u'\n')));
    QCOMPARE(untimed(again->results), second.expected());
    QCOMPARE(again->results.size(), last.results.size() + 1);
    // The restored winners keep their times.
    for (std::size_t k = 0; k < last.results.size(); ++k)
        QCOMPARE(again->results[k].drawn, last.results[k].drawn);
    QVERIFY(again->unsaved);
    QCOMPARE(again->winners, last.winners + 1);
    QCOMPARE(again->settings->prize, QStringLiteral("三等奖"));
    QCOMPARE(textOf(*again->participants), second.participants.text());
}

void TestJournalRead::damaged_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("participants"); // still restored
    QTest::addColumn<QString>("problem");   // part of the sentence, empty for none

    QTest::newRow("last line cut short") << "cut" << true << QStringLiteral("最后一行不完整");
    QTest::newRow("a line of rubbish") << "rubbish" << true << QStringLiteral("有1行无法读取");
    QTest::newRow("an event of a later version") << "unknown" << true << QString();
    QTest::newRow("kept list missing") << "missing" << false << QStringLiteral("无法读取");
    QTest::newRow("kept list changed") << "changed" << false << QStringLiteral("已被改动");
    // Refused as the import refuses them, without waiting on the pipe.
    QTest::newRow("kept list a pipe") << "fifo" << false << QStringLiteral("Not a regular file");
    QTest::newRow("kept list a link to a device")
        << "zero" << false << QStringLiteral("Not a regular file");
    // A piece of a journal continued after a write failure, gone: what the
    // rest holds still comes back, and the loss is named.
    QTest::newRow("journal's earlier piece missing")
        << "piece" << true << QStringLiteral("无法读取");
}

void TestJournalRead::damaged()
{
    QFETCH(QString, damage);
    QFETCH(bool, participants);
    QFETCH(QString, problem);

    const QString where = folder("damaged-") + damage;
    Run *run = nullptr;
    const QString path = eventRun(where, run);
    const std::unique_ptr<Run> owner(run);
    const QList<QJsonObject> events = eventsIn(path);
    QCOMPARE(events[2][QStringLiteral("list")].toString(),
             QStringLiteral("kept")); // after the program's start and the prize heading
    const QString list =
        journal::lists::pathOf(where, events[2][QStringLiteral("sha256")].toString());
    QVERIFY(QFile::exists(list));
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append));
    if (damage == QLatin1String("cut"))
        file.write(R"({"event":"winner","text":"张)");
    else if (damage == QLatin1String("rubbish"))
        file.write("\x01\xff not json\n");
    else if (damage == QLatin1String("unknown"))
        file.write(R"({"event":"lights_dimmed","level":3,"time":"2026-12-16T20:15:03.042+08:00"})"
                   "\n");
    else if (damage == QLatin1String("missing"))
        QVERIFY(QFile::remove(list));
    else if (damage == QLatin1String("changed"))
        writeFile(list, readFile(list).replace("王五", "王六"));
    else if (damage == QLatin1String("fifo") || damage == QLatin1String("zero")) {
        const QString why = makeSpecial(list, damage);
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
    }
    file.close();
    QString read = path;
    if (damage == QLatin1String("piece")) {
        // As the journal writes a continuation: a new file naming the one
        // before it, here one that is not there.
        read = QDir(where).filePath(QStringLiteral("2099-01-01T00-00-00.jsonl"));
        writeFile(
            read,
            R"({"event":"continued","from":"2098-01-01T00-00-00.jsonl","time":"2099-01-01T00:00:00.000+08:00"})"
            "\n" +
                readFile(path));
    }

    const LastEvent last = journal::replayJournal(read);
    // The results never suffer from the list or a bad line.
    QCOMPARE(untimed(last.results), run->expected());
    QCOMPARE(bool(last.participants), participants);
    if (participants)
        QCOMPARE(textOf(*last.participants), run->participants.text());
    if (problem.isEmpty()) {
        QVERIFY2(last.problems.isEmpty(), qPrintable(last.problems.join(u'\n')));
    } else {
        QCOMPARE(last.problems.size(), 1);
        QVERIFY2(last.problems[0].contains(problem), qPrintable(last.problems[0]));
    }
    // Nor does a damaged journal or list pass --verify, and what cannot be
    // read at all is said to be so.
    const Verdict verdict = journal::verifyJournal(read);
    if (damage == QLatin1String("unknown"))
        QCOMPARE(verdict.code, int(Verdict::Sound));
    else
        QVERIFY2(verdict.code != Verdict::Sound, qPrintable(verdict.report));
    if (damage == QLatin1String("fifo") || damage == QLatin1String("zero") ||
        damage == QLatin1String("missing") || damage == QLatin1String("piece"))
        QCOMPARE(verdict.code, int(Verdict::CannotRead));
}

void TestJournalRead::olderVersion()
{
    // Written by the version before lists were kept: winners and saves only,
    // its last line cut by the crash.
    const LastEvent last =
        journal::replayJournal(QStringLiteral(FIXTURES "/journal/older-version.jsonl"));
    QCOMPARE(describe(untimed(last.results)),
             QStringLiteral("张三(一等奖) 13800138000(一等奖) 李四(二等奖)"));
    QCOMPARE(last.winners, 3);
    QCOMPARE(last.lastWinner, QDateTime::fromString(QStringLiteral("2026-12-16T20:21:40.500+08:00"),
                                                    Qt::ISODateWithMs));
    QVERIFY(last.unsaved);
    // Without the interval as typed, the field shows the period's seconds.
    QCOMPARE(*last.settings,
             (journal::DrawSettings{false, QStringLiteral("二等奖"), QStringLiteral("1"), 20000,
                                    QStringLiteral("20")}));
    QVERIFY(!last.participants);
    QCOMPARE(last.problems.size(), 3);
    QVERIFY(last.problems.join(u'\n').contains(QStringLiteral("最后一行不完整")));
    QVERIFY(last.problems.join(u'\n').contains(QStringLiteral("旧版本")));
    QVERIFY(last.problems.join(u'\n').contains(QStringLiteral("参与名单未能恢复")));
}

void TestJournalRead::newestJournalIsRead()
{
    const QString where = folder("newest");
    QVERIFY(QDir().mkpath(where));
    // By the time in the name, runs in the same second by their number.
    for (const char *name : {"2026-12-16T20-15-03.jsonl", "2026-12-16T20-15-03-2.jsonl",
                             "2026-12-16T20-15-03-10.jsonl", "2026-12-17T09-00-00.jsonl"})
        writeFile(QDir(where).filePath(QString::fromLatin1(name)),
                  R"({"event":"program_start"})"
                  "\n"
                  R"({"event":"prize","text":"一等奖"})"
                  "\n");
    QCOMPARE(journal::journalsIn(where).size(), 4);
    QCOMPARE(QFileInfo(journal::journalsIn(where)[2]).fileName(),
             QStringLiteral("2026-12-16T20-15-03-10.jsonl"));
    const QString newest = QDir(where).filePath(QStringLiteral("2026-12-17T09-00-00.jsonl"));
    QCOMPARE(journal::readLastEvent(where, QString())->path, newest);
    // The running program's own journal is never the last event's.
    QCOMPARE(QFileInfo(journal::readLastEvent(where, newest)->path).fileName(),
             QStringLiteral("2026-12-16T20-15-03-10.jsonl"));
    QVERIFY(!journal::readLastEvent(folder("no-such-folder"), QString()));
}

void TestJournalRead::notJournals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // "file", "fifo" or "zero"

    // Named as no run of the program names its journal.
    QTest::newRow("a copy kept as backup") << "backup.jsonl"
                                           << "file";
    QTest::newRow("a time with words after it") << "2099-01-01T00-00-00 copy.jsonl"
                                                << "file";
    // Named as a journal, but no file to read: passed over, never waited on.
    QTest::newRow("a pipe") << "2099-01-01T00-00-00.jsonl"
                            << "fifo";
    QTest::newRow("a link to a device") << "2099-01-01T00-00-00.jsonl"
                                        << "zero";
}

void TestJournalRead::notJournals()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);

    const QString where = folder("not-journals-") + QString::fromUtf8(QTest::currentDataTag());
    Run *run = nullptr;
    const QString real = eventRun(where, run);
    const std::unique_ptr<Run> owner(run);
    const QString other = QDir(where).filePath(name);
    if (kind == QLatin1String("file")) {
        // Newer than the real one by its time of change, and by the name's
        // sort too: a saved event, which would offer nothing.
        writeFile(other, R"({"event":"program_start"})"
                         "\n"
                         R"({"event":"prize","text":"一等奖"})"
                         "\n"
                         R"({"event":"save","ok":true})"
                         "\n");
    } else {
        const QString why = makeSpecial(other, kind);
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
    }

    QCOMPARE(journal::journalsIn(where).contains(other), kind != QLatin1String("file"));
    const std::optional<LastEvent> last = journal::readLastEvent(where, QString());
    QVERIFY(last);
    QCOMPARE(last->path, real);
    QVERIFY(last->unsaved);
    QCOMPARE(last->winners, 4);
    QVERIFY(last->participants);
    // The clean-up reads the same journals, and keeps the list of this one.
    QVERIFY(journal::journalsToRestore(where, QString()).contains(real));
}

void TestJournalRead::clockSetBack()
{
    const QString where = folder("clock");
    Run *run = nullptr;
    const QString first = eventRun(where, run);
    std::unique_ptr<Run> owner(run);
    owner.reset();

    // The next run starts with the clock a year behind: its journal is still
    // named after the last one, and so it is the newest.
    QString second;
    {
        journal::DrawJournal journal(where, QDateTime::currentDateTime().addYears(-1));
        journal.programStarted(QStringLiteral("test"));
        journal.declined(first);
        journal.flush();
        second = journal.path();
    }
    const QString stem = QFileInfo(first).completeBaseName();
    QCOMPARE(QFileInfo(second).fileName(), stem + QStringLiteral("-2.jsonl"));
    QCOMPARE(journal::journalsIn(where).last(), second);
    // Declined there: the older event is not offered again.
    const std::optional<LastEvent> last = journal::readLastEvent(where, QString());
    QVERIFY(last);
    QCOMPARE(last->path, second);
    QVERIFY(!last->unsaved);
    QCOMPARE(journal::verifyJournal(second).code, int(Verdict::Sound));
}

void TestJournalRead::unansweredRunPassedOver()
{
    const QString where = folder("unanswered");
    Run *run = nullptr;
    const QString event = eventRun(where, run);
    std::unique_ptr<Run> owner(run);
    owner.reset();

    // Two runs killed while the question was up: each journal has only the
    // program's start. The event stays on offer.
    QStringList killed;
    for (int k = 0; k < 2; ++k) {
        const std::optional<LastEvent> last = journal::readLastEvent(where, QString());
        QVERIFY(last);
        QCOMPARE(last->path, event);
        QVERIFY(last->unsaved);
        QCOMPARE(last->winners, 4);
        journal::DrawJournal journal(where);
        journal.programStarted(QStringLiteral("test"));
        journal.flush();
        killed << journal.path();
        QCOMPARE(journal::verifyJournal(journal.path()).code, int(Verdict::Sound));
    }
    QCOMPARE(journal::journalsToRestore(where, QString()), (QStringList{event} + killed));

    // Answered 不恢复 at last: that ends it, and the event is not offered again.
    {
        const LastEvent last = *journal::readLastEvent(where, QString());
        journal::DrawJournal journal(where);
        journal.programStarted(QStringLiteral("test"));
        journal.declined(last.path);
        journal.flush();
        QCOMPARE(journal::readLastEvent(where, QString())->path, journal.path());
        QVERIFY(!journal::readLastEvent(where, QString())->unsaved);
        QCOMPARE(journal::journalsToRestore(where, QString()), QStringList{journal.path()});
    }
}

void TestJournalRead::removalRule()
{
    const QString where = folder("removal");
    const QString lists = journal::lists::folderOf(where);
    QVERIFY(QDir().mkpath(lists));
    const QDateTime now = QDateTime::currentDateTime();
    const auto touch = [](const QString &path, const QDateTime &when) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
    };
    const auto list = [&](char letter, int kib, int daysOld) {
        const QString sha = QString(64, QChar::fromLatin1(letter));
        writeFile(journal::lists::pathOf(where, sha), QByteArray(kib * 1024, 'x'));
        touch(journal::lists::pathOf(where, sha), now.addDays(-daysOld));
        return sha;
    };
    const auto journalNaming = [&](const char *name, QStringList shas, int daysOld) {
        QByteArray lines;
        // Each draw with its winner: a journal with results is one a
        // restore may read.
        for (const QString &sha : shas)
            lines += QStringLiteral(R"({"event":"draw_start","sha256":"%1","list":"kept"})"
                                    "\n"
                                    R"({"event":"winner","text":"张三","index":0})"
                                    "\n")
                         .arg(sha)
                         .toUtf8();
        const QString path = QDir(where).filePath(QString::fromLatin1(name));
        writeFile(path, lines);
        touch(path, now.addDays(-daysOld));
        return path;
    };
    const QString a = list('a', 40, 100); // named by an old journal only
    const QString b = list('b', 40, 100); // by an old one and a recent one
    const QString c = list('c', 40, 100); // by the newest journal, which is old itself
    const QString d = list('d', 40, 0);   // named by none, but just written
    const QString e = list('e', 40, 50);  // named by none
    const QString f = list('f', 40, 10);  // by a recent journal, the oldest of them
    const QString g = list('g', 40, 5);   // by the current run
    writeFile(lists + QStringLiteral("/old.txt.part"), "half");
    touch(lists + QStringLiteral("/old.txt.part"), now.addDays(-2));
    writeFile(lists + QStringLiteral("/new.txt.part"), "half");
    journalNaming("2026-01-01T10-00-00.jsonl", {a, b}, 90);
    journalNaming("2026-02-01T10-00-00.jsonl", {f}, 20);
    journalNaming("2026-03-01T10-00-00.jsonl", {b}, 3);
    journalNaming("2026-04-01T10-00-00.jsonl", {c}, 40); // changed last: see below
    const QString current = journalNaming("2026-05-01T10-00-00.jsonl", {g}, 0);
    // The newest other than the current one, by when it was last written.
    touch(QDir(where).filePath(QStringLiteral("2026-04-01T10-00-00.jsonl")), now.addDays(-1));
    touch(journal::lists::pathOf(where, c), now.addDays(-100));

    // Without a cap: what no recent journal names, and old temporaries.
    journal::lists::Removed removed = journal::lists::removeUnneeded(where, current, now);
    removed.files.sort();
    QCOMPARE(removed.files, (QStringList{a + QStringLiteral(".txt"), e + QStringLiteral(".txt"),
                                         QStringLiteral("old.txt.part")}));
    QCOMPARE(removed.bytes, 80 * 1024 + 4);

    // With a cap of 100 KiB over five lists of 40: the list whose latest
    // naming journal is oldest goes first (f, then b), never c, d or g.
    removed = journal::lists::removeUnneeded(where, current, now, {30, 100 * 1024});
    QCOMPARE(removed.files, (QStringList{f + QStringLiteral(".txt"), b + QStringLiteral(".txt")}));
    QStringList left = QDir(lists).entryList(QDir::Files);
    left.sort();
    QCOMPARE(left, (QStringList{c + QStringLiteral(".txt"), d + QStringLiteral(".txt"),
                                g + QStringLiteral(".txt"), QStringLiteral("new.txt.part")}));
}

void TestJournalRead::keptThroughOwnTemporary()
{
    const QString where = folder("own-temporary");
    const QString text = QStringLiteral("张三\r\n李四");
    const auto table = plat::LineTable::parse(text);
    const QString sha = journal::lists::sha256(*table);
    const QString lists = journal::lists::folderOf(where);
    QVERIFY(QDir().mkpath(lists));
    // Another program keeping the same list, halfway through: its file is
    // neither taken over nor published.
    const QString others = journal::lists::pathOf(where, sha) + QStringLiteral(".part");
    writeFile(others, "张");
    QString why;
    QVERIFY2(journal::lists::keep(where, *table, sha, why), qPrintable(why));
    QCOMPARE(readFile(journal::lists::pathOf(where, sha)), text.toUtf8());
    QCOMPARE(readFile(others), QByteArray("张"));
    QCOMPARE(QDir(lists).entryList(QDir::Files).size(), 2);

    // A writer's temporary left by a crash a day ago goes, whatever its name.
    QFile stale(others);
    QVERIFY(stale.open(QIODevice::ReadWrite));
    QVERIFY(stale.setFileTime(QDateTime::currentDateTime().addDays(-2),
                              QFileDevice::FileModificationTime));
    stale.close();
    const QString crashed = journal::lists::pathOf(where, sha) + QStringLiteral(".4242-0badcafe.part");
    QVERIFY(QFile::copy(others, crashed));
    {
        QFile f(crashed);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-2),
                              QFileDevice::FileModificationTime));
    }
    journal::lists::Removed removed =
        journal::lists::removeUnneeded(where, QString(), QDateTime::currentDateTime());
    removed.files.sort();
    QCOMPARE(removed.files, (QStringList{QFileInfo(crashed).fileName(), QFileInfo(others).fileName()}));
}

void TestJournalRead::verify_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("withList");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says"); // in the fault, or the report when sound

    QTest::newRow("as written") << "" << false << 0
                                << QStringLiteral("核对无误：5次抽奖，5位中奖者。");
    QTest::newRow("against the published list")
        << "" << true << 0 << QStringLiteral("与所给名单相符");
    QTest::newRow("kept list changed") << "list" << false << 1 << QStringLiteral("已被改动");
    QTest::newRow("published list differs")
        << "published" << true << 1 << QStringLiteral("第1次抽奖（第2行）的名单与所给名单不符");
    QTest::newRow("a winner changed")
        << "winner" << false << 1
        << QStringLiteral("第2次抽奖（第6行）的中奖者“周九”不在该次抽奖的名单中");
    QTest::newRow("journal cut short") << "cut" << false << 1 << QStringLiteral("最后一行不完整");
    QTest::newRow("a derived draw's list forged")
        << "derived" << false << 1
        << QStringLiteral("第3次抽奖（第7行）的名单与上一次的名单除去其后的中奖者不符");
    QTest::newRow("a winner's index changed")
        << "index" << false << 1 << QStringLiteral("第1次抽奖（第3行）的中奖者");
    QTest::newRow("without the program's start")
        << "start" << false << 1 << QStringLiteral("第1行不是程序开始的记录");
    QTest::newRow("empty journal") << "empty" << false << 2 << QStringLiteral("是空的");
    QTest::newRow("empty published list") << "no names" << true << 2 << QStringLiteral("是空的");
    QTest::newRow("journal a pipe") << "fifo" << false << 2 << QStringLiteral("Not a regular file");
    QTest::newRow("journal a link to a device")
        << "zero" << false << 2 << QStringLiteral("Not a regular file");
    QTest::newRow("kept list a pipe")
        << "list fifo" << false << 2 << QStringLiteral("Not a regular file");
}

void TestJournalRead::verify()
{
    QFETCH(QString, change);
    QFETCH(bool, withList);
    QFETCH(int, code);
    QFETCH(QString, says);

    const QString where = folder("verify-") + QString::fromUtf8(QTest::currentDataTag());
    QVERIFY(QDir().mkpath(where));
    // The published list, in code page 936, as the organiser imported it.
    const QString published = QDir(where).filePath(QStringLiteral("名单.txt"));
    QByteArray bytes =
        QByteArray("\xD5\xC5\xC8\xFD\r\n\xC0\xEE\xCB\xC4\r\n\xCD\xF5\xCE\xE5\r\n") // 张三 李四 王五
        + "13800138000\r\n13912345678\r\n13700000000\r\n";
    writeFile(published, bytes);
    Run run(where);
    run.participants.setText(
        QStringLiteral("张三\r\n李四\r\n王五\r\n13800138000\r\n13912345678\r\n13700000000\r\n"));
    run.manual(QStringLiteral("一等奖"));
    run.automatic(QStringLiteral("二等奖"), 4);
    run.journal.flush();
    const QString path = run.journal.path();
    const QString list =
        journal::lists::pathOf(where, eventsIn(path)[1][QStringLiteral("sha256")].toString());

    if (change == QLatin1String("list")) {
        writeFile(list, readFile(list).replace("13700000000", "13700000001"));
    } else if (change == QLatin1String("published")) {
        writeFile(published, bytes.replace("13700000000", "13700000001"));
    } else if (change == QLatin1String("winner")) {
        QByteArray journal = readFile(path);
        const QJsonObject second = eventsIn(path)[5];
        QCOMPARE(second[QStringLiteral("event")].toString(), QStringLiteral("winner"));
        journal.replace(QStringLiteral(R"("text":"%1")")
                            .arg(second[QStringLiteral("text")].toString())
                            .toUtf8(),
                        QStringLiteral(R"("text":"周九")").toUtf8());
        writeFile(path, journal);
    } else if (change == QLatin1String("cut")) {
        writeFile(path, readFile(path).chopped(20));
    } else if (change == QLatin1String("derived")) {
        // The third draw claims a list that is not what the second left.
        QByteArray journal = readFile(path);
        const QString sha = eventsIn(path)[6][QStringLiteral("sha256")].toString();
        journal.replace(sha.toLatin1(), QByteArray(64, '0'));
        writeFile(path, journal);
    } else if (change == QLatin1String("index")) {
        // Still a line of the list, but not the one the pick gave.
        const QJsonObject first = eventsIn(path)[2];
        QCOMPARE(first[QStringLiteral("event")].toString(), QStringLiteral("winner"));
        const int index = first[QStringLiteral("index")].toInt();
        QByteArray journal = readFile(path);
        journal.replace(QByteArray(R"("index":)") + QByteArray::number(index) + ',',
                        QByteArray(R"("index":)") + QByteArray::number((index + 1) % 6) + ',');
        writeFile(path, journal);
    } else if (change == QLatin1String("start")) {
        const QByteArray journal = readFile(path);
        writeFile(path, journal.mid(journal.indexOf('\n') + 1));
    } else if (change == QLatin1String("empty")) {
        writeFile(path, {});
    } else if (change == QLatin1String("no names")) {
        writeFile(published, {});
    } else if (change.endsWith(QLatin1String("fifo")) || change == QLatin1String("zero")) {
        const QString why =
            makeSpecial(change == QLatin1String("list fifo") ? list : path,
                        change == QLatin1String("zero") ? change : QStringLiteral("fifo"));
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
    }

    const Verdict verdict = journal::verifyJournal(path, withList ? published : QString());
    QCOMPARE(verdict.code, code);
    if (code == 0) {
        QVERIFY2(verdict.fault.isEmpty(), qPrintable(verdict.fault));
        QVERIFY2(verdict.report.contains(says), qPrintable(verdict.report));
        // Every draw with its prize, list size and winner.
        QVERIFY2(verdict.report.contains(QStringLiteral("第1次抽奖  奖项：一等奖  参与：6")),
                 qPrintable(verdict.report));
        QVERIFY2(verdict.report.contains(QStringLiteral("第5次抽奖  奖项：二等奖  参与：2")),
                 qPrintable(verdict.report));
        for (const draw::ResultEntry &e : run.results.entries())
            QVERIFY(verdict.report.contains(QStringLiteral("  中奖：%1\n").arg(e.text)));
    } else {
        QVERIFY2(verdict.fault.contains(says), qPrintable(verdict.fault));
    }
}

void TestJournalRead::verifyRestore_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says"); // in the fault, or the report when sound

    QTest::newRow("as written") << "" << 0 << QStringLiteral("已在那份记录中核对");
    // A restore naming a journal that is not there, with a winner who was
    // never on the list: nothing to check it against.
    QTest::newRow("from a journal that does not exist")
        << "from" << 1 << QStringLiteral("2026-01-01T00-00-00.jsonl 不存在");
    QTest::newRow("a restored winner changed") << "winner" << 1 << QStringLiteral("的结果与记录");
    QTest::newRow("the restored list changed") << "list" << 1 << QStringLiteral("的名单与记录");
    QTest::newRow("the journal restored from forged")
        << "earlier" << 1 << QStringLiteral("的中奖者“周九”不在该次抽奖的名单中");
}

void TestJournalRead::verifyRestore()
{
    QFETCH(QString, change);
    QFETCH(int, code);
    QFETCH(QString, says);

    const QString where = folder("verify-restore-") + QString::fromUtf8(QTest::currentDataTag());
    Run *first = nullptr;
    const QString earlier = eventRun(where, first);
    std::unique_ptr<Run> owner(first);
    owner.reset();
    QCOMPARE(journal::verifyJournal(earlier).code, int(Verdict::Sound));
    const LastEvent last = *journal::readLastEvent(where, QString());
    Run second(where);
    second.journal.restored(last);
    second.participants.setText(textOf(*last.participants));
    second.manual(QStringLiteral("三等奖"));
    second.journal.flush();
    const QString path = second.journal.path();

    QByteArray journal = readFile(path);
    const QJsonObject restore = eventsIn(path)[1];
    QCOMPARE(restore[QStringLiteral("event")].toString(), QStringLiteral("restore"));
    if (change == QLatin1String("from")) {
        journal.replace(QFileInfo(earlier).fileName().toUtf8(), "2026-01-01T00-00-00.jsonl");
        journal.replace(QStringLiteral(R"("text":"%1")").arg(last.results[1].text).toUtf8(),
                        QStringLiteral(R"("text":"周九")").toUtf8());
    } else if (change == QLatin1String("winner")) {
        // The first winner, in the restore's results only.
        const QByteArray line = journal.split('\n')[1];
        QByteArray forged = line;
        forged.replace(QStringLiteral(R"("text":"%1")").arg(last.results[1].text).toUtf8(),
                       QStringLiteral(R"("text":"周九")").toUtf8());
        QVERIFY(forged != line);
        journal.replace(line, forged);
    } else if (change == QLatin1String("list")) {
        // A list kept as well, but not the one the event had left.
        const QString text = QStringLiteral("周九\r\n吴十");
        const QString sha = sha256Of(text.toUtf8());
        writeFile(journal::lists::pathOf(where, sha), text.toUtf8());
        journal.replace(restore[QStringLiteral("sha256")].toString().toLatin1(), sha.toLatin1());
    } else if (change == QLatin1String("earlier")) {
        writeFile(earlier, readFile(earlier).replace(
                               QStringLiteral(R"("text":"%1")").arg(last.results[1].text).toUtf8(),
                               QStringLiteral(R"("text":"周九")").toUtf8()));
    }
    writeFile(path, journal);

    const Verdict verdict = journal::verifyJournal(path);
    QCOMPARE(verdict.code, code);
    if (code == 0)
        QVERIFY2(verdict.report.contains(says), qPrintable(verdict.report));
    else
        QVERIFY2(verdict.fault.contains(says), qPrintable(verdict.fault));
}

void TestJournalRead::verifyRepeatWinners_data()
{
    QTest::addColumn<QString>("second"); // the second list's text
    QTest::addColumn<int>("code");

    // After 张三 won, the list was imported again with 张三 on it.
    QTest::newRow("listed once") << QStringLiteral("张三\r\n李四") << 1;
    QTest::newRow("listed twice") << QStringLiteral("张三\r\n李四\r\n张三") << 0;
}

void TestJournalRead::verifyRepeatWinners()
{
    QFETCH(QString, second);
    QFETCH(int, code);

    // Hand-made: which line wins is the pick's to say, not the test's.
    const QString where = folder("repeat-") + QString::fromUtf8(QTest::currentDataTag());
    QVERIFY(QDir(where).mkpath(QStringLiteral("lists")));
    QByteArray journal(R"({"event":"program_start","version":"1.0.0"})"
                       "\n");
    for (const QString &text : {QStringLiteral("张三\r\n王五"), second}) {
        const QString sha = sha256Of(text.toUtf8());
        writeFile(journal::lists::pathOf(where, sha), text.toUtf8());
        journal +=
            QStringLiteral(
                R"({"event":"draw_start","prize":"一等奖","participants":2,"sha256":"%1","list":"kept"})"
                "\n"
                R"({"event":"winner","text":"张三","index":0,"participants":2})"
                "\n")
                .arg(sha)
                .toUtf8();
    }
    const QString path = QDir(where).filePath(QStringLiteral("2026-12-16T20-15-03.jsonl"));
    writeFile(path, journal);

    const Verdict verdict = journal::verifyJournal(path);
    QCOMPARE(verdict.code, code);
    if (code != 0)
        QVERIFY2(verdict.fault.contains(
                     QStringLiteral("“张三”在本次活动中第2次中奖，而名单中只有它1行")),
                 qPrintable(verdict.fault));
}

void TestJournalRead::unfinishedRun_data()
{
    QTest::addColumn<QString>("then");
    QTest::addColumn<bool>("unfinished");
    QTest::newRow("killed") << "" << true;
    QTest::newRow("window closed") << "close" << true;
    QTest::newRow("quota reached") << "finish" << false;
    QTest::newRow("a manual draw after it") << "manual" << false;
}

void TestJournalRead::unfinishedRun()
{
    QFETCH(QString, then);
    QFETCH(bool, unfinished);
    const QString where = folder("unfinished-") + QString::fromUtf8(QTest::currentDataTag());
    auto run = std::make_unique<Run>(where);
    run->participants.setText(Eight);
    // Quota 5, 3 drawn, the fourth draw rolling.
    const draw::DrawSettings s{true, true, QStringLiteral("三等奖"), QStringLiteral("5"),
                               QStringLiteral("600")};
    run->session.setSettings(s);
    run->session.startPressed();
    for (int k = 0; k < 3; ++k)
        run->session.timerTicked();
    QCOMPARE(run->session.winnerCount(), 3);
    if (then == QLatin1String("close")) {
        run->session.end();
    } else if (then == QLatin1String("finish")) {
        run->session.timerTicked();
        run->session.timerTicked();
    } else if (then == QLatin1String("manual")) {
        run->manual(QStringLiteral("三等奖"));
    }
    run->journal.flush();
    const QString path = run->journal.path();
    QCOMPARE(journal::verifyJournal(path).code, int(Verdict::Sound));

    const LastEvent last = journal::replayJournal(path);
    QCOMPARE(bool(last.run), unfinished);
    if (!unfinished)
        return;
    QCOMPARE(*last.run, (journal::UnfinishedRun{QStringLiteral("三等奖"), QStringLiteral("5"), 3}));
    QCOMPARE(journal::remainingOf(*last.run), 2);
    run.reset();

    // Restored and killed again: the new journal alone still has it.
    QString again;
    {
        journal::DrawJournal journal(where);
        journal.programStarted(QStringLiteral("1.2.3"));
        journal.restored(last);
        journal.flush();
        again = journal.path();
    }
    QCOMPARE(journal::verifyJournal(again).code, int(Verdict::Sound));
    const LastEvent relast = journal::replayJournal(again);
    QVERIFY(relast.run);
    QCOMPARE(*relast.run, *last.run);
}

void TestJournalRead::listEdit_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    QTest::newRow("as written") << "" << 0 << QStringLiteral("抽奖中名单改动  参与：1");
    QTest::newRow("edited list changed")
        << "list" << 1 << QStringLiteral("第1次抽奖中的改动（第3行）名单文件");
    QTest::newRow("winner not in the edited list")
        << "winner" << 1 << QStringLiteral("的中奖者“张三”不在该次抽奖的名单中");
}

void TestJournalRead::listEdit()
{
    QFETCH(QString, change);
    QFETCH(int, code);
    QFETCH(QString, says);
    const QString where = folder("edit-") + QString::fromUtf8(QTest::currentDataTag());
    Run run(where);
    run.participants.setText(Eight);
    QStringList shown;
    QObject::connect(&run.session, &draw::DrawSession::pickShown,
                     [&](const QString &text) { shown << text; });
    run.session.setSettings(
        {false, true, QStringLiteral("一等奖"), QStringLiteral("1"), QStringLiteral("600")});
    run.session.startPressed();
    // A late arrival typed in during the draw, the only one on the list.
    run.participants.setText(QStringLiteral("迟到者"));
    QVERIFY(QTest::qWaitFor(
        [&] { return !shown.isEmpty() && shown.last() == QStringLiteral("迟到者"); }, 5000));
    run.session.startPressed();
    run.participants.append(QStringLiteral("下一位"));
    run.manual(QStringLiteral("二等奖"));
    run.journal.flush();
    const QString path = run.journal.path();
    const QList<QJsonObject> events = eventsIn(path);
    QCOMPARE(events[2][QStringLiteral("event")].toString(), QStringLiteral("list_edit"));
    QCOMPARE(events[3][QStringLiteral("text")].toString(), QStringLiteral("迟到者"));

    if (change == QLatin1String("list")) {
        const QString list =
            journal::lists::pathOf(where, events[2][QStringLiteral("sha256")].toString());
        writeFile(list, "张三");
    } else if (change == QLatin1String("winner")) {
        writeFile(path, readFile(path).replace("\"text\":\"迟到者\"", "\"text\":\"张三\""));
    }
    const Verdict verdict = journal::verifyJournal(path);
    QCOMPARE(verdict.code, code);
    QVERIFY2((code == 0 ? verdict.report : verdict.fault).contains(says),
             qPrintable(verdict.report + verdict.fault));
    if (code != 0)
        return;
    QVERIFY2(verdict.report.contains(QStringLiteral("核对无误：2次抽奖，2位中奖者。")),
             qPrintable(verdict.report));
    // The list as the second draw left it; the edit counts no draw.
    const LastEvent last = journal::replayJournal(path);
    QVERIFY2(last.problems.isEmpty(), qPrintable(last.problems.join(u'\n')));
    QVERIFY(last.participants);
    QCOMPARE(textOf(*last.participants), run.participants.text());
    QCOMPARE(last.winners, 2);
}

QTEST_GUILESS_MAIN(TestJournalRead)
#include "tst_journalread.moc"
