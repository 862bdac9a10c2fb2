// The draw session on its own, without a window: what presses of the start
// button, ticks of the draw timer and the hidden button do to the run, the
// winners, the participant list, the results and the journal, and what the
// session reports for the window to show. Ticks are handed to the session
// directly; the timer is the real one, whose periods show what each step did
// to it. The interval is long, so that no real tick comes in between.

#include "draw/drawsession.h"
#include "draw/resultslist.h"
#include "journal/journal.h"
#include "journal/lastevent.h"
#include "journal/verify.h"
#include "platform/core/errors.h"
#include "platform/core/lines/linemirror.h"
#include "platform/core/lines/linestore.h"
#include "platform/core/rules/intervaltimer.h"
#include "tests/participantlists.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;
using draw::DrawSession;
using draw::DrawSettings;
using draw::RunState;

namespace {

const QStringList Five{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"),
                       QStringLiteral("赵六"), QStringLiteral("13800138000")};
const QString Prize = QStringLiteral("一等奖");

QString stateName(RunState state)
{
    switch (state) {
    case RunState::Idle:
        return QStringLiteral("idle");
    case RunState::Manual:
        return QStringLiteral("manual");
    case RunState::Automatic:
        return QStringLiteral("automatic");
    }
    return {};
}

QString noticeName(DrawSession::Notice notice)
{
    switch (notice) {
    case DrawSession::Notice::EmptyList:
        return QStringLiteral("empty list");
    case DrawSession::Notice::NoQuota:
        return QStringLiteral("no quota");
    case DrawSession::Notice::NoPrizeManual:
        return QStringLiteral("no prize, manual");
    case DrawSession::Notice::NoPrizeAutomatic:
        return QStringLiteral("no prize, automatic");
    case DrawSession::Notice::Done:
        return QStringLiteral("done");
    case DrawSession::Notice::ListUsedUp:
        return QStringLiteral("list used up");
    }
    return {};
}

// A list's whole text, every line ending in a break: blank lines count.
QString textOf(const QStringList &lines)
{
    return lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n';
}

// The journal's events as "event" or "run_end:reason".
QStringList journalEvents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no journal>")};
    QStringList events;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject e = QJsonDocument::fromJson(line).object();
        QString name = e[QStringLiteral("event")].toString();
        if (name == QLatin1String("run_end"))
            name += u':' + e[QStringLiteral("reason")].toString();
        events << name;
    }
    return events;
}

// The journal's events of one kind, whole.
QList<QJsonObject> journalled(const QString &path, const QString &event)
{
    QFile file(path);
    QList<QJsonObject> out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject e = QJsonDocument::fromJson(line).object();
        if (e[QStringLiteral("event")].toString() == event)
            out << e;
    }
    return out;
}

// What --verify says of a journal: empty when it checks out.
QString verifyFault(const QString &path)
{
    const journal::Verdict verdict = journal::verifyJournal(path);
    return verdict.code == journal::Verdict::Sound
               ? QString()
               : verdict.fault + u'/' + QString::number(verdict.code);
}

} // namespace

Q_DECLARE_METATYPE(draw::RunState)

class TestDrawSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startRefused_data();
    void startRefused();
    void manualDraw_data();
    void manualDraw();
    void automaticRun_data();
    void automaticRun();
    void presses_data();
    void presses();
    void badQuotaEndsRunAfterItsWinner();
    void badIntervalStartsNothing_data();
    void badIntervalStartsNothing();
    void intervalEdited_data();
    void intervalEdited();
    void listEmptiedWhileRolling_data();
    void listEmptiedWhileRolling();
    void winnerIsThePickShown_data();
    void winnerIsThePickShown();
    void winnerKeepsItsDrawsPrize();
    void stopBeforeAnyPickShowsOne();
    void endStopsTheWorker();
    void lateArrivalIsOnRecord_data();
    void lateArrivalIsOnRecord();
    void restoredSettingsKeepThePeriod();
    void unfinishedRunGoesOn_data();
    void unfinishedRunGoesOn();

private:
    // The settings as the window's controls hold them, then the press or
    // the tick.
    void press(const DrawSettings &s)
    {
        session->setSettings(s);
        session->startPressed();
    }
    void tick(const DrawSettings &s)
    {
        session->setSettings(s);
        session->timerTicked();
    }
    DrawSettings settings(bool automatic, const QString &quota = QStringLiteral("1")) const
    {
        return {automatic, true, Prize, quota, QStringLiteral("600")};
    }
    // Waits until the worker has shown a few more picks.
    bool picksArrive(int more = 3)
    {
        const qsizetype base = shown.size();
        return QTest::qWaitFor([&] { return shown.size() >= base + more; }, 5000);
    }
    QStringList recorded() const
    {
        QStringList out;
        for (const draw::ResultEntry &e : results->entries())
            out << e.text;
        return out;
    }
    bool workerRunning() const { return session->worker() && session->worker()->isRunning(); }

    std::unique_ptr<Participants> list;
    std::unique_ptr<plat::IntervalTimer> timer;
    std::unique_ptr<draw::ResultsList> results;
    std::unique_ptr<DrawSession> session;
    // What the session reported for the window, in order; the picks apart.
    QStringList events;
    QStringList shown;
};

void TestDrawSession::init()
{
    list = std::make_unique<Participants>();
    list->setText(Five.join(u'\n'));
    // The window's design values.
    timer = std::make_unique<plat::IntervalTimer>();
    timer->setInterval(20000);
    results = std::make_unique<draw::ResultsList>();
    session = std::make_unique<DrawSession>(*list, *timer, *results);
    events.clear();
    shown.clear();
    connect(session.get(), &DrawSession::stateChanged, this,
            [this](RunState s) { events << stateName(s); });
    connect(session.get(), &DrawSession::notice, this,
            [this](DrawSession::Notice n) { events << noticeName(n); });
    connect(session.get(), &DrawSession::focusWanted, this, [this](DrawSession::Field f) {
        events << (f == DrawSession::Field::Quota ? QStringLiteral("focus quota")
                                                  : QStringLiteral("focus prize"));
    });
    connect(session.get(), &DrawSession::pickShown, this,
            [this](const QString &text) { shown << text; });
}

void TestDrawSession::cleanup()
{
    session.reset();
    results.reset();
    timer.reset();
    list.reset();
}

void TestDrawSession::startRefused_data()
{
    QTest::addColumn<QStringList>("participants");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QString>("quota");
    QTest::addColumn<bool>("prize");
    QTest::addColumn<QStringList>("reported");

    const QStringList none;
    QTest::newRow("empty list, manual")
        << none << false << u"1"_s << true << QStringList{u"empty list"_s};
    QTest::newRow("empty list, automatic")
        << none << true << u"1"_s << true << QStringList{u"empty list"_s};
    QTest::newRow("empty list before the rest")
        << none << false << u""_s << false << QStringList{u"empty list"_s};
    QTest::newRow("blank quota, manual")
        << Five << false << u" \t "_s << true << QStringList{u"no quota"_s, u"focus quota"_s};
    QTest::newRow("empty quota, automatic")
        << Five << true << u""_s << true << QStringList{u"no quota"_s, u"focus quota"_s};
    QTest::newRow("no prize, manual")
        << Five << false << u"1"_s << false << QStringList{u"no prize, manual"_s, u"focus prize"_s};
    // The focus stays where it is.
    QTest::newRow("no prize, automatic")
        << Five << true << u"1"_s << false << QStringList{u"no prize, automatic"_s};
    QTest::newRow("quota before prize")
        << Five << true << u" "_s << false << QStringList{u"no quota"_s, u"focus quota"_s};
}

void TestDrawSession::startRefused()
{
    QFETCH(QStringList, participants);
    QFETCH(bool, automatic);
    QFETCH(QString, quota);
    QFETCH(bool, prize);
    QFETCH(QStringList, reported);

    list->setText(textOf(participants));
    DrawSettings s = settings(automatic, quota);
    s.prizeChosen = prize;
    press(s);

    QCOMPARE(events, reported);
    QCOMPARE(session->state(), RunState::Idle);
    QVERIFY(!session->isRolling());
    QVERIFY(!session->worker());
    QVERIFY(!timer->isEnabled());
    QCOMPARE(timer->interval(), 20000u);
    QVERIFY(results->isEmpty());
    QCOMPARE(list->lines(), participants);
}

void TestDrawSession::manualDraw_data()
{
    QTest::addColumn<QStringList>("participants");
    QTest::addColumn<QString>("quota");
    QTest::addColumn<bool>("byTick");

    QTest::newRow("stopped by a press") << Five << u"1"_s << false;
    QTest::newRow("stopped by a tick") << Five << u"1"_s << true;
    // A manual draw only asks the quota not to be blank.
    QTest::newRow("quota of letters, by a press") << Five << u"abc"_s << false;
    QTest::newRow("quota of letters, by a tick") << Five << u" x "_s << true;
    // Two blank lines are two entries.
    QTest::newRow("blank lines") << QStringList{u""_s, u""_s} << u"1"_s << false;
    // Whoever wins goes with every copy, adjacent ones too; lines that
    // differ only by case or spaces are other entries.
    QTest::newRow("copies and near copies")
        << QStringList{u"甲"_s, u"甲"_s, u"x"_s,  u"甲"_s, u"X"_s,
                       u" x"_s, u"x "_s, u"乙"_s, u"乙"_s}
        << u"1"_s << true;
}

void TestDrawSession::manualDraw()
{
    QFETCH(QStringList, participants);
    QFETCH(QString, quota);
    QFETCH(bool, byTick);
    list->setText(textOf(participants));

    QStringList left = participants;
    for (int k = 1; k <= 2 && !left.isEmpty(); ++k) {
        events.clear();
        press(settings(false, quota));
        QCOMPARE(events, QStringList{u"manual"_s});
        QCOMPARE(session->state(), RunState::Manual);
        QVERIFY(timer->isEnabled());
        QVERIFY(session->isRolling());
        QVERIFY(workerRunning());
        QVERIFY(picksArrive());
        for (const QString &pick : shown)
            QVERIFY2(left.contains(pick), qPrintable(pick));

        const QDateTime before = QDateTime::currentDateTime();
        byTick ? tick(settings(false, quota)) : press(settings(false, quota));
        const QDateTime after = QDateTime::currentDateTime();
        QCOMPARE(events, (QStringList{u"manual"_s, u"idle"_s}));
        QCOMPARE(session->state(), RunState::Idle);
        QVERIFY(!timer->isEnabled());
        QVERIFY(!session->isRolling());
        QVERIFY(session->worker()->isFinished());
        QCOMPARE(session->winnerCount(), 0);

        // The winner is the last pick shown, recorded with its draw's prize
        // and time, and every line equal to it leaves the list.
        QCoreApplication::processEvents();
        QCOMPARE(results->entries().size(), std::size_t(k));
        const draw::ResultEntry &entry = results->entries().back();
        QCOMPARE(entry.kind, draw::ResultEntry::Kind::Winner);
        QCOMPARE(entry.text, shown.last());
        QCOMPARE(entry.prize, Prize);
        QVERIFY(entry.drawn >= before.addMSecs(-1) && entry.drawn <= after.addMSecs(1));
        const draw::Pick &pick = *session->lastWinner();
        QCOMPARE(pick.text, entry.text);
        QCOMPARE(left.value(pick.index), pick.text);
        QCOMPARE(pick.participants, left.size());
        left.removeAll(entry.text);
        QCOMPARE(list->lines(), left);
        shown.clear();
    }
}

void TestDrawSession::automaticRun_data()
{
    QTest::addColumn<QString>("quota");
    QTest::addColumn<int>("winners");
    QTest::newRow("quota 3") << u"3"_s << 3;
    QTest::newRow("quota 1") << u"1"_s << 1;
    // Every run draws at least one winner.
    QTest::newRow("quota 0") << u"0"_s << 1;
    QTest::newRow("quota -5") << u"-5"_s << 1;
    QTest::newRow("leading spaces") << u"  2"_s << 2;
    QTest::newRow("hexadecimal") << u"$2"_s << 2;
}

void TestDrawSession::automaticRun()
{
    QFETCH(QString, quota);
    QFETCH(int, winners);

    press(settings(true, quota));
    QCOMPARE(events, QStringList{u"automatic"_s});
    QCOMPARE(session->state(), RunState::Automatic);
    QVERIFY(timer->isEnabled());
    QCOMPARE(timer->interval(), 600000u);
    QCOMPARE(timer->periodsStarted(), quint64(1));
    QVERIFY(workerRunning());
    QCOMPARE(session->winnerCount(), 0);

    for (int k = 1; k <= winners; ++k) {
        QVERIFY(picksArrive());
        const QPointer<const draw::RollingWorker> stopped = session->worker();
        tick(settings(true, quota));
        QCOMPARE(session->winnerCount(), k);
        QCOMPARE(results->entries().size(), std::size_t(k));
        QCoreApplication::processEvents();
        if (k < winners) {
            // The next draw rolls on a worker of its own; the timer's
            // period goes on.
            QVERIFY(stopped.isNull());
            QVERIFY(workerRunning());
            QCOMPARE(session->state(), RunState::Automatic);
            QCOMPARE(events, QStringList{u"automatic"_s});
        } else {
            QCOMPARE(session->worker(), stopped.data());
        }
    }
    QCOMPARE(events, (QStringList{u"automatic"_s, u"idle"_s, u"done"_s}));
    QVERIFY(!session->isRolling());
    QVERIFY(session->worker()->isFinished());
    // The timer goes on ticking after the run, in the same period.
    QVERIFY(timer->isEnabled());
    QCOMPARE(timer->periodsStarted(), quint64(1));

    QStringList left = Five;
    for (const QString &w : recorded())
        QCOMPARE(left.removeAll(w), 1);
    QCOMPARE(list->lines(), left);

    // A tick after the run does nothing.
    tick(settings(true, quota));
    QCOMPARE(results->entries().size(), std::size_t(winners));
    QCOMPARE(events, (QStringList{u"automatic"_s, u"idle"_s, u"done"_s}));
}

void TestDrawSession::presses_data()
{
    // What the operator and the timer do, one step at a time: M a press with
    // the automatic box unticked, A with it ticked, T a tick, H the hidden
    // button. Each step but the first waits for the rolling worker's picks.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("participants");
    QTest::addColumn<QString>("quota");
    QTest::addColumn<QStringList>("reported");
    QTest::addColumn<int>("winners");
    QTest::addColumn<int>("count");       // winners of the automatic run
    QTest::addColumn<int>("workers");     // started in all
    QTest::addColumn<quint64>("periods"); // of the timer, started in all
    QTest::addColumn<RunState>("state");
    QTest::addColumn<bool>("rolling");
    QTest::addColumn<bool>("timerOn");
    QTest::addColumn<QStringList>("journal");

    const QString start = QStringLiteral("draw_start");
    const QString winner = QStringLiteral("winner");
    const QString stopped = QStringLiteral("run_end:stopped");
    const QStringList two{u"甲"_s, u"乙"_s};

    QTest::newRow("manual, stopped by a press")
        << u"M M"_s << Five << u"1"_s << QStringList{u"manual"_s, u"idle"_s} << 1 << 0 << 1
        << quint64(1) << RunState::Idle << false << false << QStringList{start, winner, stopped};
    QTest::newRow("a tick with nothing rolling")
        << u"T"_s << Five << u"1"_s << QStringList{} << 0 << 0 << 0 << quint64(0) << RunState::Idle
        << false << false << QStringList{};
    // The automatic box ticked during a manual draw: the count starts again
    // and nothing else happens; the tick still ends it as a manual draw.
    QTest::newRow("automatic press during a manual draw")
        << u"M A"_s << Five << u"1"_s << QStringList{u"manual"_s} << 0 << 0 << 1 << quint64(1)
        << RunState::Manual << true << true << QStringList{start};
    QTest::newRow("... ended by the tick")
        << u"M A T"_s << Five << u"1"_s << QStringList{u"manual"_s, u"idle"_s} << 1 << 0 << 1
        << quint64(1) << RunState::Idle << false << false << QStringList{start, winner, stopped};
    // A second automatic press replaces the running worker and counts afresh:
    // two more winners. The interval is the same, so the period goes on.
    QTest::newRow("automatic run started again")
        << u"A T A T T"_s << Five << u"2"_s << QStringList{u"automatic"_s, u"idle"_s, u"done"_s}
        << 3 << 2 << 4 << quint64(1) << RunState::Idle << false << true
        << QStringList{start,   winner, start,
                       stopped, start,  winner,
                       start,   winner, u"run_end:quota_reached"_s};
    // A manual press during an automatic run replaces it with a manual draw,
    // which the next tick ends; the run's count stays.
    QTest::newRow("manual press during an automatic run")
        << u"A T M T"_s << Five << u"3"_s << QStringList{u"automatic"_s, u"manual"_s, u"idle"_s}
        << 2 << 1 << 3 << quint64(1) << RunState::Idle << false << false
        << QStringList{start, winner, start, stopped, start, winner, stopped};
    // After a completed run the timer runs on: a manual draw takes its
    // period as it is.
    QTest::newRow("manual draw after a completed run")
        << u"A T M"_s << Five << u"1"_s
        << QStringList{u"automatic"_s, u"idle"_s, u"done"_s, u"manual"_s} << 1 << 1 << 2
        << quint64(1) << RunState::Manual << true << true
        << QStringList{start, winner, u"run_end:quota_reached"_s, start};
    // The hidden button stops the worker and nothing else: ticks need a
    // rolling draw; the next press records the last pick.
    QTest::newRow("hidden button in a manual draw")
        << u"M H T M"_s << Five << u"1"_s << QStringList{u"manual"_s, u"idle"_s} << 1 << 0 << 1
        << quint64(1) << RunState::Idle << false << false << QStringList{start, winner, stopped};
    QTest::newRow("hidden button in an automatic run")
        << u"A H T"_s << Five << u"3"_s << QStringList{u"automatic"_s} << 0 << 0 << 1 << quint64(1)
        << RunState::Automatic << false << true << QStringList{start};
    QTest::newRow("... started again")
        << u"A H T A T"_s << Five << u"3"_s << QStringList{u"automatic"_s} << 1 << 1 << 3
        << quint64(1) << RunState::Automatic << true << true
        << QStringList{start, stopped, start, winner, start};
    // The tick that draws the last participant ends the run: no worker
    // starts over the empty list.
    QTest::newRow("automatic run uses up the list")
        << u"A T T T"_s << two << u"5"_s
        << QStringList{u"automatic"_s, u"idle"_s, u"list used up"_s} << 2 << 2 << 2 << quint64(1)
        << RunState::Idle << false << true
        << QStringList{start, winner, start, winner, u"run_end:list_used_up"_s};
    // The last participant of a manual draw: the next press finds the list
    // empty.
    QTest::newRow("manual draw of the last participant")
        << u"M M M"_s << QStringList{u"唯一"_s} << u"1"_s
        << QStringList{u"manual"_s, u"idle"_s, u"empty list"_s} << 1 << 0 << 1 << quint64(1)
        << RunState::Idle << false << false << QStringList{start, winner, stopped};
}

void TestDrawSession::presses()
{
    QFETCH(QString, steps);
    QFETCH(QStringList, participants);
    QFETCH(QString, quota);
    QFETCH(QStringList, reported);
    QFETCH(int, winners);
    QFETCH(int, count);
    QFETCH(int, workers);
    QFETCH(quint64, periods);
    QFETCH(RunState, state);
    QFETCH(bool, rolling);
    QFETCH(bool, timerOn);
    QFETCH(QStringList, journal);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    journal::DrawJournal record(dir.path());
    session->setJournal(&record);
    list->setText(textOf(participants));

    int started = 0;
    for (const QString &step : steps.split(u' ')) {
        if (session->isRolling())
            QVERIFY(picksArrive(1));
        const QPointer<const draw::RollingWorker> before = session->worker();
        if (step == QLatin1String("M"))
            press(settings(false, quota));
        else if (step == QLatin1String("A"))
            press(settings(true, quota));
        else if (step == QLatin1String("T"))
            tick(settings(false, quota));
        else
            session->clearRolling();
        if (session->worker() && (before.isNull() || before.data() != session->worker()))
            ++started;
    }

    QCOMPARE(events, reported);
    QCOMPARE(int(results->entries().size()), winners);
    QCOMPARE(session->winnerCount(), count);
    QCOMPARE(started, workers);
    QCOMPARE(timer->periodsStarted(), periods);
    QCOMPARE(session->state(), state);
    QCOMPARE(session->isRolling(), rolling);
    if (rolling)
        QVERIFY(workerRunning());
    else if (session->worker())
        QTRY_VERIFY(session->worker()->isFinished());
    QCOMPARE(timer->isEnabled(), timerOn);
    QStringList left = participants;
    for (const QString &w : recorded())
        left.removeAll(w);
    QCOMPARE(list->lines(), left);
    record.flush();
    QCOMPARE(journalEvents(record.path()), journal);
    session->setJournal(nullptr);
}

void TestDrawSession::badQuotaEndsRunAfterItsWinner()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    journal::DrawJournal record(dir.path());
    session->setJournal(&record);
    press(settings(true, QStringLiteral("abc")));
    QVERIFY(picksArrive());
    const QPointer<const draw::RollingWorker> first = session->worker();

    // The quota is read once the winner is in: the run ends there.
    QVERIFY_THROWS_EXCEPTION(plat::Error, tick(settings(true, QStringLiteral("abc"))));
    try {
        tick(settings(true, QStringLiteral("abc")));
    } catch (const plat::Error &e) {
        QFAIL(qPrintable(e.message()));
    }
    QCOMPARE(recorded().size(), 1);
    QCOMPARE(list->count(), 4);
    QCOMPARE(session->winnerCount(), 1);
    QCOMPARE(session->state(), RunState::Idle);
    QCOMPARE(events, (QStringList{u"automatic"_s, u"idle"_s}));
    QVERIFY(!first.isNull());
    QCOMPARE(session->worker(), first.data());
    QVERIFY(first->isFinished());
    record.flush();
    QCOMPARE(journalEvents(record.path()),
             (QStringList{u"draw_start"_s, u"winner"_s, u"run_end:stopped"_s}));
    session->setJournal(nullptr);

    // The message is the platform's.
    press(settings(true, QStringLiteral("x1")));
    QVERIFY(picksArrive(1));
    try {
        tick(settings(true, QStringLiteral("x1")));
        QFAIL("no error");
    } catch (const plat::Error &e) {
        QCOMPARE(e.message(), QStringLiteral("'x1' is not a valid integer value"));
    }
}

void TestDrawSession::badIntervalStartsNothing_data()
{
    QTest::addColumn<QString>("interval");
    QTest::newRow("letters") << u"abc"_s;
    QTest::newRow("empty") << u""_s;
    QTest::newRow("trailing space") << u"7 "_s;
    QTest::newRow("sign alone") << u"-"_s;
    QTest::newRow("past 32 bits") << u"2147483648"_s;
}

void TestDrawSession::badIntervalStartsNothing()
{
    QFETCH(QString, interval);
    const QString message = QStringLiteral("'%1' is not a valid integer value").arg(interval);

    // The field's own change keeps the interval it had.
    try {
        session->setInterval(interval);
        QFAIL("no error");
    } catch (const plat::Error &e) {
        QCOMPARE(e.message(), message);
    }
    QCOMPARE(timer->interval(), 20000u);

    DrawSettings s = settings(true);
    s.interval = interval;
    try {
        press(s);
        QFAIL("no error");
    } catch (const plat::Error &e) {
        QCOMPARE(e.message(), message);
    }
    QVERIFY(!session->worker());
    QVERIFY(!session->isRolling());
    QCOMPARE(session->state(), RunState::Idle);
    QVERIFY(!timer->isEnabled());
    QCOMPARE(timer->interval(), 20000u);
    QCOMPARE(events, QStringList());
    QVERIFY(results->isEmpty());
}

void TestDrawSession::intervalEdited_data()
{
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<quint32>("interval");
    QTest::newRow("1") << u"1"_s << 1000u;
    QTest::newRow("25") << u"25"_s << 25000u;
    QTest::newRow("leading spaces and sign") << u"  +3"_s << 3000u;
    QTest::newRow("hexadecimal $") << u"$10"_s << 16000u;
    QTest::newRow("hexadecimal 0x") << u"0x10"_s << 16000u;
    // Seconds times 1000 in unsigned 32-bit arithmetic.
    QTest::newRow("-1") << u"-1"_s << 4294966296u;
    QTest::newRow("-2") << u"-2"_s << 4294965296u;
    QTest::newRow("largest without wrap") << u"4294967"_s << 4294967000u;
    QTest::newRow("wraps past 32 bits") << u"4294968"_s << 704u;
    QTest::newRow("0 gives no ticks") << u"0"_s << 0u;
}

void TestDrawSession::intervalEdited()
{
    QFETCH(QString, seconds);
    QFETCH(quint32, interval);

    session->setInterval(seconds);
    QCOMPARE(timer->interval(), interval);
    // A disabled timer starts no period when its interval changes.
    QVERIFY(!timer->isEnabled());
    QCOMPARE(timer->periodsStarted(), quint64(0));

    // An automatic start reads the same field the same way.
    DrawSettings s = settings(true);
    s.interval = seconds;
    press(s);
    QVERIFY(timer->isEnabled());
    QCOMPARE(timer->interval(), interval);
    QVERIFY(workerRunning());
    if (interval == 0) {
        QCOMPARE(timer->periodsStarted(), quint64(0));
        QCOMPARE(timer->remainingTime(), qint64(-1));
    } else {
        QCOMPARE(timer->periodsStarted(), quint64(1));
        // A long period never ends early, however long it is.
        QVERIFY(timer->remainingTime() > 0);
        QVERIFY(timer->remainingTime() <= qint64(interval));
    }
}

void TestDrawSession::listEmptiedWhileRolling_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::newRow("manual") << false;
    QTest::newRow("automatic") << true;
}

void TestDrawSession::listEmptiedWhileRolling()
{
    QFETCH(bool, automatic);
    press(settings(automatic, QStringLiteral("3")));
    QVERIFY(picksArrive());
    const QPointer<const draw::RollingWorker> rolling = session->worker();

    list->setText(QString());
    // The worker rolls on over nothing: its picks show nobody.
    QTRY_COMPARE(shown.last(), QString());
    QVERIFY(workerRunning());
    QStringList expected{automatic ? u"automatic"_s : u"manual"_s};
    if (!automatic) {
        // A press first finds the list empty and says so; the draw rolls on.
        press(settings(false));
        expected << u"empty list"_s;
        QCOMPARE(events, expected);
        QVERIFY(workerRunning());
    }
    tick(settings(automatic, QStringLiteral("3")));
    expected << u"idle"_s << u"list used up"_s;
    QCOMPARE(events, expected);
    QVERIFY(results->isEmpty());
    QCOMPARE(session->winnerCount(), 0);
    QCOMPARE(session->state(), RunState::Idle);
    QVERIFY(!session->isRolling());
    // No new worker starts on the empty list.
    QCOMPARE(session->worker(), rolling.data());
    QVERIFY(rolling->isFinished());
    QCOMPARE(timer->isEnabled(), automatic);
}

void TestDrawSession::winnerIsThePickShown_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QString>("edit");
    for (const bool automatic : {false, true}) {
        for (const char *edit :
             {"a line typed above", "lines pasted above", "a line cut above", "the list replaced"})
            QTest::addRow("%s, %s", automatic ? "automatic" : "manual", edit)
                << automatic << QString::fromLatin1(edit);
    }
}

void TestDrawSession::winnerIsThePickShown()
{
    // Between the last pick and the stop the operator edits the list. The
    // name shown wins, and every line equal to it leaves the list as it now
    // stands. A manual draw's worker is first stopped by the hidden button,
    // so that its last pick is surely before the edit; an automatic run's
    // timer does not wait, and the edit is made just after a pick is shown.
    QFETCH(bool, automatic);
    QFETCH(QString, edit);
    QStringList names;
    for (int i = 1; i <= 12; ++i)
        names << QStringLiteral("参与者%1").arg(i);
    list->setText(names.join(u'\n'));

    for (int draw = 1; draw <= 3; ++draw) {
        list->setText(names.join(u'\n'));
        shown.clear();
        press(settings(automatic));
        QVERIFY(picksArrive());
        if (automatic)
            QVERIFY(picksArrive(1));
        else
            session->clearRolling();
        const QStringList before = list->lines();
        if (edit == QLatin1String("a line typed above"))
            list->replace({0, 0}, {0, 0}, u"\n"_s);
        else if (edit == QLatin1String("lines pasted above"))
            list->replace({0, 0}, {0, 0}, u"新来的\n又一个\n"_s);
        else if (edit == QLatin1String("a line cut above"))
            list->replace({0, 0}, {1, 0}, QString());
        else
            list->setText(u"别人"_s);
        const QStringList edited = list->lines();
        automatic ? tick(settings(true)) : press(settings(false));

        QCoreApplication::processEvents(); // the picks handed over before the stop
        const QString winner = recorded().last();
        QCOMPARE(winner, shown.last());
        const draw::Pick &pick = *session->lastWinner();
        QCOMPARE(pick.text, winner);
        // Its index and count are those of the list it was picked from.
        const QStringList &pickedFrom =
            pick.participants == before.size() && before.value(pick.index) == winner ? before
                                                                                     : edited;
        QCOMPARE(pickedFrom.value(pick.index), winner);
        QCOMPARE(pick.participants, pickedFrom.size());
        if (!automatic)
            QCOMPARE(pickedFrom, before);
        QStringList left = edited;
        left.removeAll(winner);
        QCOMPARE(list->lines(), left);
    }
}

void TestDrawSession::winnerKeepsItsDrawsPrize()
{
    // Each draw of an automatic run is started for the prize the selector
    // shows then; its winner keeps that prize.
    DrawSettings s = settings(true, QStringLiteral("2"));
    press(s);
    QVERIFY(picksArrive(1));
    s.prize = QStringLiteral("二等奖");
    tick(s);
    QVERIFY(picksArrive(1));
    tick(s);

    QCOMPARE(results->entries().size(), std::size_t(2));
    QCOMPARE(results->entries()[0].prize, Prize);
    QCOMPARE(results->entries()[1].prize, QStringLiteral("二等奖"));
    QVERIFY(results->entries()[0].drawn <= results->entries()[1].drawn);
}

void TestDrawSession::stopBeforeAnyPickShowsOne()
{
    // Stopped before the worker made its first pick: the draw still has a
    // winner picked at random, and it is shown. Whether the worker got to
    // pick first is up to the threads; tried until it did not.
    int withoutPick = 0;
    for (int attempt = 0; attempt < 200 && withoutPick < 3; ++attempt) {
        list->setText(Five.join(u'\n'));
        shown.clear();
        press(settings(false));
        session->clearRolling();
        press(settings(false));
        QCoreApplication::processEvents();
        QCOMPARE(session->state(), RunState::Idle);
        QVERIFY(!shown.isEmpty());
        QCOMPARE(results->entries().back().text, shown.last());
        QVERIFY(Five.contains(shown.last()));
        QCOMPARE(list->count(), 4);
        if (!session->worker()->lastPick()) {
            ++withoutPick;
            QCOMPARE(shown.size(), 1);
        }
    }
    if (withoutPick == 0)
        QSKIP("the worker always made its first pick before the stop");
}

void TestDrawSession::endStopsTheWorker()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    journal::DrawJournal record(dir.path());
    session->setJournal(&record);
    press(settings(true));
    QVERIFY(picksArrive());

    QElapsedTimer t;
    t.start();
    session->end();
    // The stop waits only for the pick the worker may be making.
    QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    QVERIFY(!session->isRolling());
    QVERIFY(session->worker()->isFinished());
    QCOMPARE(session->state(), RunState::Idle);
    QVERIFY(results->isEmpty());
    QCOMPARE(list->lines(), Five);
    record.flush();
    // Closed, not stopped: the run may go on after a restore.
    QCOMPARE(journalEvents(record.path()), (QStringList{u"draw_start"_s, u"run_end:closed"_s}));
    session->setJournal(nullptr);
}

void TestDrawSession::lateArrivalIsOnRecord_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QString>("end");
    QTest::newRow("manual") << false << u"run_end:stopped"_s;
    QTest::newRow("automatic") << true << u"run_end:quota_reached"_s;
}

void TestDrawSession::lateArrivalIsOnRecord()
{
    QFETCH(bool, automatic);
    QFETCH(QString, end);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto record = std::make_unique<journal::DrawJournal>(dir.path());
    record->programStarted(QStringLiteral("1.2.3"));
    session->setJournal(record.get());
    press(settings(automatic));
    QVERIFY(picksArrive());

    // Typed in while the draw rolls, and the only one left: he wins.
    const QString late = u"迟到的钱七"_s;
    list->setText(late);
    QVERIFY(QTest::qWaitFor([&] { return !shown.isEmpty() && shown.last() == late; }, 5000));
    automatic ? tick(settings(true)) : press(settings(false));
    QCOMPARE(recorded(), QStringList{late});
    session->setJournal(nullptr);
    const QString path = record->path();
    record.reset();

    // The list he was drawn from is on record before him, and he is in it
    // where the winner's index says.
    QCOMPARE(journalEvents(path),
             (QStringList{u"program_start"_s, u"draw_start"_s, u"list_edit"_s, u"winner"_s, end}));
    const QJsonObject edit = journalled(path, u"list_edit"_s).first();
    QCOMPARE(edit[QStringLiteral("participants")].toInt(), 1);
    QCOMPARE(edit[QStringLiteral("list")].toString(), u"kept"_s);
    QCOMPARE(journalled(path, u"winner"_s).first()[QStringLiteral("index")].toInt(), 0);
    QCOMPARE(journalled(path, u"draw_start"_s).size(), 1);
    QCOMPARE(verifyFault(path), QString());
    // A restore gives the live list less the winner, not the start's.
    const journal::LastEvent last = journal::replayJournal(path);
    QVERIFY2(last.problems.isEmpty(), qPrintable(last.problems.join(u'\n')));
    QVERIFY(last.participants);
    QCOMPARE(linesOf(*last.participants), list->lines());
}

void TestDrawSession::restoredSettingsKeepThePeriod()
{
    // At start the interval field shows 10 while the timer runs the
    // design's 20 s: a restore brings back both as they were.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto record = std::make_unique<journal::DrawJournal>(dir.path());
    record->programStarted(QStringLiteral("1.2.3"));
    session->setJournal(record.get());
    session->restoreSettings({false, true, Prize, u"3"_s, u"10"_s}, 20000);
    QCOMPARE(timer->interval(), 20000u);
    QCOMPARE(session->settings().interval, u"10"_s);
    QCOMPARE(session->settings().quota, u"3"_s);

    session->startPressed();
    QVERIFY(picksArrive());
    session->startPressed();
    QCOMPARE(recorded().size(), 1);
    session->setJournal(nullptr);
    const QString path = record->path();
    record.reset();
    const QJsonObject start = journalled(path, u"draw_start"_s).first();
    QCOMPARE(start[QStringLiteral("interval")].toString(), u"10"_s);
    QCOMPARE(start[QStringLiteral("interval_ms")].toInteger(), 20000);
    QCOMPARE(verifyFault(path), QString());
    const journal::LastEvent last = journal::replayJournal(path);
    QVERIFY(last.settings);
    QCOMPARE(last.settings->interval, u"10"_s);
    QCOMPARE(last.settings->intervalMs, 20000);

    // The next automatic run takes its period from the field.
    session->setAutomatic(true);
    session->startPressed();
    QCOMPARE(timer->interval(), 10000u);
}

void TestDrawSession::unfinishedRunGoesOn_data()
{
    QTest::addColumn<QString>("prize");
    QTest::addColumn<bool>("manualFirst");
    QTest::addColumn<int>("drawn");
    // Quota 4, of which an earlier program drew 2.
    QTest::newRow("same prize: the rest") << Prize << false << 2;
    QTest::newRow("another prize: afresh") << u"二等奖"_s << false << 4;
    QTest::newRow("after a manual draw: afresh") << Prize << true << 4;
}

void TestDrawSession::unfinishedRunGoesOn()
{
    QFETCH(QString, prize);
    QFETCH(bool, manualFirst);
    QFETCH(int, drawn);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto record = std::make_unique<journal::DrawJournal>(dir.path());
    record->programStarted(QStringLiteral("1.2.3"));
    session->setJournal(record.get());
    session->resumeRun(Prize, 2);
    if (manualFirst) {
        press(settings(false));
        press(settings(false));
    }
    const qsizetype before = recorded().size();

    DrawSettings s = settings(true, u"4"_s);
    s.prize = prize;
    press(s);
    for (int k = 0; k < 10 && session->isRolling(); ++k)
        tick(s);
    QCOMPARE(recorded().size() - before, drawn);
    QCOMPARE(events.last(), u"done"_s);
    QCOMPARE(session->winnerCount(), 4);
    session->setJournal(nullptr);
    const QString path = record->path();
    record.reset();
    const QList<QJsonObject> starts = journalled(path, u"draw_start"_s);
    QCOMPARE(starts.last()[QStringLiteral("run_drawn")].toInt(), 3);
    QCOMPARE(starts[manualFirst ? 1 : 0][QStringLiteral("run_drawn")].toInt(), 4 - drawn);
    QCOMPARE(verifyFault(path), QString());
}

QTEST_GUILESS_MAIN(TestDrawSession)
#include "tst_drawsession.moc"
