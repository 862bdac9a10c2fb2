// The draw timer's restart rules, and a few real ticks.

#include "platform/core/rules/intervaltimer.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <climits>
#include <cstdint>

using namespace plat;

namespace {
// Tells restartRules which setter a row calls: Interval passes the value to setInterval(), Enabled
// turns it into a flag for setEnabled().
enum class Change { Interval, Enabled };
} // namespace
// Has to stand at global scope, outside the unnamed namespace, because it specialises a Qt
// template. The Change column and its QFETCH need the type known to QVariant.
Q_DECLARE_METATYPE(Change)

class TestTimer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so the rule on
    // warnings is set afresh for every row.
    void init();
    void restartRules_data();
    void restartRules();
    void zeroIntervalNeverTicks();
    void realTicksAndStop();
    void intervalBeyondIntRange_data();
    void intervalBeyondIntRange();
    void triggerTickLeavesPeriodAlone();
    void ticksReachNestedEventLoop();
};

void TestTimer::init()
{
    // Qt refuses a timer it cannot run (a negative interval, say) with only
    // a warning, and the period would then never end.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
}

void TestTimer::restartRules_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<uint>("interval");
    QTest::addColumn<Change>("change");
    QTest::addColumn<uint>("value"); // the new interval, or 0/1 for the enabled flag
    // Counts new periods, not whether the timer runs: setting the same interval on an enabled
    // timer gives restarts false but running true.
    QTest::addColumn<bool>("restarts");
    QTest::addColumn<bool>("running");

    const auto I = Change::Interval;
    const auto E = Change::Enabled;
    // enabled, interval, change, value, restarts, running afterwards
    QTest::newRow("same interval, enabled") << true << 20000u << I << 20000u << false << true;
    QTest::newRow("same interval, disabled") << false << 20000u << I << 20000u << false << false;
    QTest::newRow("new interval, enabled") << true << 20000u << I << 10000u << true << true;
    QTest::newRow("new interval, disabled") << false << 20000u << I << 10000u << false << false;
    QTest::newRow("enable") << false << 20000u << E << 1u << true << true;
    QTest::newRow("enable, already enabled") << true << 20000u << E << 1u << false << true;
    QTest::newRow("disable") << true << 20000u << E << 0u << false << false;
    QTest::newRow("disable, already disabled") << false << 20000u << E << 0u << false << false;
    // Zero means no period at all, so the running one ends and no new one begins, though the
    // enabled flag stays set. The later row "interval from 0, enabled" shows that flag taking
    // effect again.
    QTest::newRow("interval to 0, enabled") << true << 20000u << I << 0u << false << false;
    QTest::newRow("enable with interval 0") << false << 0u << E << 1u << false << false;
    QTest::newRow("interval from 0, enabled") << true << 0u << I << 20000u << true << true;
    QTest::newRow("same 0 interval, enabled") << true << 0u << I << 0u << false << false;
}

void TestTimer::restartRules()
{
    QFETCH(bool, enabled);
    QFETCH(uint, interval);
    QFETCH(Change, change);
    QFETCH(uint, value);
    QFETCH(bool, restarts);
    QFETCH(bool, running);

    IntervalTimer timer;
    timer.setInterval(interval);
    timer.setEnabled(enabled);
    QCOMPARE(timer.interval(), interval);
    QCOMPARE(timer.isEnabled(), enabled);
    // Read after the setup, because enabling the timer may already have started a period. Only
    // what the one change below adds is compared.
    const quint64 before = timer.periodsStarted();

    if (change == Change::Interval)
        timer.setInterval(value);
    else
        timer.setEnabled(value != 0);

    // Exactly one new period, not just some: going from 20000 to 10000 while enabled must add 1,
    // so a setter that restarted twice would fail.
    QCOMPARE(timer.periodsStarted() - before, quint64(restarts ? 1 : 0));
    if (running) {
        // The upper bound is the current interval, so after a change from 20000 to 10000 an old
        // period still running with nearly 20000 ms left would fail here.
        const qint64 left = timer.remainingTime();
        QVERIFY2(left > 0 && left <= qint64(timer.interval()), QByteArray::number(left));
    } else {
        // Without a running period the remaining time is -1, which keeps it apart from 0, a period
        // that is just due.
        QCOMPARE(timer.remainingTime(), qint64(-1));
    }
    if (change == Change::Interval)
        QCOMPARE(timer.interval(), value);
    else
        QCOMPARE(timer.isEnabled(), value != 0);
}

// A plain QTimer with interval 0 fires whenever the event loop is idle. Here 0 must mean no ticks,
// and qWait() runs the event loop so that any stray tick would be counted.
void TestTimer::zeroIntervalNeverTicks()
{
    IntervalTimer timer;
    QSignalSpy ticks(&timer, &IntervalTimer::timeout);
    timer.setInterval(0);
    timer.setEnabled(true);
    QCOMPARE(timer.remainingTime(), qint64(-1));
    QTest::qWait(150);
    QCOMPARE(ticks.count(), 0);
}

void TestTimer::realTicksAndStop()
{
    IntervalTimer timer;
    QSignalSpy ticks(&timer, &IntervalTimer::timeout);
    timer.setInterval(30);
    timer.setEnabled(true);
    // Returns as soon as the second tick is in; the 5000 ms are only a limit for a slow machine.
    // The test is >= because more than one tick may arrive between two looks.
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 2, 5000);
    // Each tick starts the next period.
    QVERIFY(timer.remainingTime() >= 0);

    timer.setEnabled(false);
    QCOMPARE(timer.remainingTime(), qint64(-1));
    const auto stoppedAt = ticks.count();
    // More than six periods of 30 ms, so a timer that was still running would show up in the
    // count.
    QTest::qWait(200);
    QCOMPARE(ticks.count(), stoppedAt);
}

void TestTimer::intervalBeyondIntRange_data()
{
    QTest::addColumn<uint>("interval");
    // Edit3 * 1000 is worked out in unsigned 32-bit arithmetic.
    const std::uint32_t minusOneSecond = static_cast<std::uint32_t>(-1) * 1000u;
    // The product wraps modulo 2^32: 4294967295 * 1000 becomes 4294967296 - 1000 = 4294966296 ms,
    // a period of almost 50 days.
    QTest::newRow("-1 s * 1000") << uint(minusOneSecond);
    QTest::newRow("largest interval") << 4294967295u;
    QTest::newRow("just past INT_MAX") << uint(INT_MAX) + 1u;
}

void TestTimer::intervalBeyondIntRange()
{
    QFETCH(uint, interval);

    IntervalTimer timer;
    QSignalSpy ticks(&timer, &IntervalTimer::timeout);
    timer.setInterval(interval);
    timer.setEnabled(true);
    QCOMPARE(timer.interval(), interval);
    const qint64 left = timer.remainingTime();
    // The minute of slack allows for slow runs yet still catches a shortened period: for
    // 4294966296 ms, one cut to INT_MAX would leave about 2147483647 and fail.
    QVERIFY2(left > qint64(interval) - 60000 && left <= qint64(interval),
             QByteArray::number(left));
    QTest::qWait(150);
    QCOMPARE(ticks.count(), 0);
    QVERIFY(timer.remainingTime() > qint64(interval) - 60000);
}

void TestTimer::triggerTickLeavesPeriodAlone()
{
    IntervalTimer timer;
    QSignalSpy ticks(&timer, &IntervalTimer::timeout);
    timer.triggerTick();
    // No event loop has run since the call, so the tick must have been delivered directly inside
    // triggerTick().
    QCOMPARE(ticks.count(), 1);
    QCOMPARE(timer.remainingTime(), qint64(-1)); // a disabled timer stays stopped

    timer.setInterval(60000);
    timer.setEnabled(true);
    const quint64 periods = timer.periodsStarted();
    const qint64 before = timer.remainingTime();
    timer.triggerTick();
    QCOMPARE(ticks.count(), 2);
    // The period count shows that the running period was not replaced; the remaining time below
    // shows that it goes on running down and was not stopped.
    QCOMPARE(timer.periodsStarted(), periods);
    const qint64 after = timer.remainingTime();
    QVERIFY2(after > 0 && after <= before,
             QByteArray::number(before) + " -> " + QByteArray::number(after));
}

void TestTimer::ticksReachNestedEventLoop()
{
    // A tick handler that opens a modal box runs a nested event loop; the
    // timer must keep ticking inside it.
    IntervalTimer timer;
    int ticks = 0;
    int ticksInside = 0;
    bool inside = false;
    bool endedByTicks = false;
    QEventLoop loop;
    // The first tick opens the nested loop and stays in it. Ticks 2, 3 and 4 then arrive with
    // inside set, and the third of these quits the loop. Later ticks fall through to the return
    // for ticks > 1, so the loop is opened only once.
    connect(&timer, &IntervalTimer::timeout, this, [&] {
        ++ticks;
        if (inside) {
            if (++ticksInside == 3) {
                endedByTicks = true;
                loop.quit();
            }
            return;
        }
        if (ticks > 1)
            return;
        inside = true;
        // A way out if no ticks arrive inside. The loop then ends with endedByTicks still false,
        // so the test fails instead of hanging.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        inside = false;
    });
    timer.setInterval(20);
    timer.setEnabled(true);
    // The limit is longer than the 5000 ms way out, so the nested loop has ended by itself before
    // this wait gives up. Waiting for !inside makes sure the handler is past exec().
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 1 && !inside, 8000);
    QVERIFY(endedByTicks);
    QCOMPARE(ticksInside, 3);
    // And the timer goes on after the handler returns.
    const int after = ticks;
    QTRY_VERIFY_WITH_TIMEOUT(ticks > after, 5000);
}

// Timers need only an event loop, so a QCoreApplication is enough and no display is required.
QTEST_GUILESS_MAIN(TestTimer)
#include "tst_timer.moc"
