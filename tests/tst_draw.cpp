// The draw as the operator runs it on the real window: presses of the start
// button, ticks of the draw timer, the messages and error boxes, the rolling
// display, and what each draw leaves in the participant and results lists.
// Ticks are fired through the timer's test hook, except in the one test that
// waits for real ones; the automatic runs that take hook ticks set a long
// interval so that no real tick can come in between.

#include "draw/rollingworker.h"
#include "platform/core/rules/intervaltimer.h"
#include "platform/widgets/dialogs.h"
#include "tests/modalwatch.h"
#include "ui/mainwindow.h"

#include <QCheckBox>
#include <QClipboard>
#include <QMenu>
#include <QContextMenuEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyleFactory>
#include <QtTest>

#include <memory>

namespace {

const QString StartCaption = QStringLiteral("开始抽奖");
const QString StopCaption = QStringLiteral("获取抽奖结果");
const QString NoPrize = QStringLiteral("选择奖项设置");
const QString MsgEmptyList = QStringLiteral("参与项目为空！你可以手动输入或选择从文件导入。");
const QString MsgNoQuota = QStringLiteral("请输入获取的此奖的名额！");
const QString MsgNoPrizeManual = QStringLiteral("抽奖之前请设置奖项！");
const QString MsgNoPrizeAuto = QStringLiteral("请选择奖项设置！");
const QString MsgDone = QStringLiteral("抽奖完成！");
const QString MsgListUsedUp = QStringLiteral("参与项目已抽完，本轮抽奖结束！");
const QString ProgramTitle = QStringLiteral("抽奖平台");

const QStringList Five{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"),
                       QStringLiteral("赵六"), QStringLiteral("13800138000")};

// A stop waits for the worker's pick in progress, its pause cut short; the
// bound only catches a stop that hangs.
constexpr qint64 QuickStopMs = 2000;

QStringList linesOf(const plat::LineBox &box)
{
    QStringList out;
    for (int i = 0; i < box.count(); ++i)
        out << box.line(i);
    return out;
}

QString notValid(const QString &text)
{
    return QStringLiteral("'%1' is not a valid integer value.").arg(text);
}

} // namespace

class TestDraw : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void manualDraw_data();
    void manualDraw();
    void firstManualDrawEndsAfterDesignInterval();
    void automaticRun_data();
    void automaticRun();
    void automaticRunOnRealTimerTicks();
    void messagesBeforeStart_data();
    void messagesBeforeStart();
    void badIntervalStopsAutomaticStart_data();
    void badIntervalStopsAutomaticStart();
    void badQuotaEndsAutomaticRunAfterFirstWinner();
    void intervalFieldSetsTimer_data();
    void intervalFieldSetsTimer();
    void intervalKeptWhileFieldIsBad();
    void startDuringManualDrawWithAutoTicked();
    void startDuringAutomaticRunRestartsCount();
    void startDuringAutomaticRunWithAutoUnticked();
    void hiddenButtonStopsWorkerOnly();
    void oneLineList();
    void hugeEntryShownShortRecordedWhole();
    void undoNeverBringsBackAWinner_data();
    void undoNeverBringsBackAWinner();
    void listClearedWhileRolling_data();
    void listClearedWhileRolling();
    void listOfLineBreaksIsNotEmpty();
    void automaticRunUsesUpTheList();
    void winnerIsThePickShown_data();
    void winnerIsThePickShown();
    void closingDuringDraw_data();
    void closingDuringDraw();

private:
    void setParticipants(const QStringList &lines)
    {
        form->participantList()->setText(lines.join(u'\n'));
    }
    // As the operator picks a prize: the arrow key selects the first item.
    // Whatever that adds to the results list is no draw's doing.
    void choosePrize()
    {
        form->prizeSelector()->setFocus();
        QTest::keyClick(form->prizeSelector(), Qt::Key_Down);
        QCOMPARE(form->prizeSelector()->currentText(), QStringLiteral("一等奖"));
        resultsBefore = form->resultsBox()->count();
    }
    void press() { QTest::mouseClick(form->startButton(), Qt::LeftButton); }
    void tick() { form->drawTimer()->triggerTick(); }
    void setAutomatic(bool on)
    {
        if (form->automaticBox()->isChecked() != on)
            QTest::mouseClick(form->automaticBox(), Qt::LeftButton, {},
                              QPoint(8, form->automaticBox()->height() / 2));
    }
    // Lines the draws have added to the results list since the test began.
    QStringList results() const { return linesOf(*form->resultsBox()).mid(resultsBefore); }
    // Waits until the worker has shown a few more picks.
    bool picksArrive(int more = 3)
    {
        const int base = form->rollingList()->count();
        return QTest::qWaitFor([&] { return form->rollingList()->count() >= base + more; }, 5000);
    }
    bool workerRunning() const
    {
        const draw::RollingWorker *worker = form->session().worker();
        return worker && worker->isRunning();
    }
    bool workerEnded() const
    {
        const draw::RollingWorker *worker = form->session().worker();
        return worker && worker->isFinished();
    }

    std::unique_ptr<ModalWatch> watch;
    std::unique_ptr<MainWindow> form;
    int resultsBefore = 0;
};

void TestDraw::initTestCase()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setQuitOnLastWindowClosed(false);
    plat::setProgramTitle(ProgramTitle);
}

void TestDraw::init()
{
    watch = std::make_unique<ModalWatch>();
    form = std::make_unique<MainWindow>();
    form->show();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    resultsBefore = form->resultsBox()->count();
}

void TestDraw::cleanup()
{
    form.reset();
    watch.reset();
}

void TestDraw::manualDraw_data()
{
    QTest::addColumn<QString>("quota");
    QTest::addColumn<bool>("stopByTick");
    QTest::newRow("stopped by the button") << QStringLiteral("1") << false;
    // Manual draws only test the quota for blankness.
    QTest::newRow("stopped by a tick, quota of letters") << QStringLiteral(" x ") << true;
}

void TestDraw::manualDraw()
{
    QFETCH(QString, quota);
    QFETCH(bool, stopByTick);
    setParticipants(Five);
    choosePrize();
    form->quotaField()->setText(quota);

    QStringList left = Five;
    QStringList winners;
    for (int draw = 1; draw <= 2; ++draw) {
        press();
        QCOMPARE(form->startButton()->text(), StopCaption);
        QVERIFY(form->drawTimer()->isEnabled());
        QVERIFY(form->session().isRolling());
        QVERIFY(workerRunning());

        // The picks roll through the current-pick field and the rolling list.
        QVERIFY(picksArrive());
        QTRY_VERIFY(left.contains(form->pickField()->text()));
        QVERIFY(left.contains(form->rollingList()->line(form->rollingList()->count() - 1)));

        QElapsedTimer t;
        t.start();
        stopByTick ? tick() : press();
        QVERIFY2(t.elapsed() < QuickStopMs, qPrintable(QString::number(t.elapsed())));

        QCOMPARE(form->startButton()->text(), StartCaption);
        QVERIFY(!form->drawTimer()->isEnabled());
        QVERIFY(!form->session().isRolling());
        QVERIFY(workerEnded());

        QCOMPARE(results().size(), draw);
        const QString winner = results().last();
        QVERIFY(left.contains(winner));
        QVERIFY(form->session().lastWinner());
        QCOMPARE(form->session().lastWinner()->text, winner);
        QCOMPARE(left.at(form->session().lastWinner()->index), winner);
        left.removeAll(winner);
        QCOMPARE(linesOf(*form->participantList()), left);
        winners << winner;

        // Once the handed-over updates are done, the displays show the winner.
        QTRY_COMPARE(form->pickField()->text(), winner);
        QCOMPARE(form->rollingList()->line(form->rollingList()->count() - 1), winner);
    }
    QCOMPARE(results(), winners);
    QCOMPARE(form->session().winnerCount(), 0);
    QCOMPARE(watch->texts(), QStringList());
}

void TestDraw::firstManualDrawEndsAfterDesignInterval()
{
    // The interval field shows "10", but nothing has changed it yet: the
    // design's 20 s hold.
    choosePrize();
    press();
    QCOMPARE(form->startButton()->text(), StopCaption);
    QVERIFY(form->drawTimer()->isEnabled());
    QCOMPARE(form->drawTimer()->interval(), 20000u);
    QCOMPARE(form->drawTimer()->periodsStarted(), quint64(1));
    QVERIFY2(form->drawTimer()->remainingTime() > 10000,
             qPrintable(QString::number(form->drawTimer()->remainingTime())));
    press();
    QCOMPARE(results().size(), 1);
}

void TestDraw::automaticRun_data()
{
    QTest::addColumn<QString>("quota");
    QTest::addColumn<int>("winners");
    // How the quota is read is the draw session's (tst_drawsession).
    QTest::newRow("quota 3") << QStringLiteral("3") << 3;
    QTest::newRow("quota 1") << QStringLiteral("1") << 1;
}

void TestDraw::automaticRun()
{
    QFETCH(QString, quota);
    QFETCH(int, winners);
    setParticipants(Five);
    choosePrize();
    form->quotaField()->setText(quota);
    form->intervalField()->setText(QStringLiteral("600"));
    setAutomatic(true);
    QVERIFY(form->automaticBox()->isChecked());

    press();
    QCOMPARE(form->startButton()->text(), StartCaption);
    QVERIFY(form->drawTimer()->isEnabled());
    QCOMPARE(form->drawTimer()->interval(), 600000u);
    QVERIFY(form->session().isRolling());
    QVERIFY(workerRunning());
    QCOMPARE(form->session().winnerCount(), 0);

    for (int k = 1; k <= winners; ++k) {
        QVERIFY(picksArrive());
        const QPointer<const draw::RollingWorker> before = form->session().worker();
        tick();
        QCOMPARE(form->session().winnerCount(), k);
        QCOMPARE(results().size(), k);
        QCOMPARE(form->startButton()->text(), StartCaption);
        QVERIFY(form->drawTimer()->isEnabled());
        if (k < winners) {
            // The next draw rolls on a new worker; the old one is gone.
            QVERIFY(before.isNull());
            QVERIFY(workerRunning());
            QVERIFY(form->session().isRolling());
            QCOMPARE(watch->texts(), QStringList());
        }
    }
    QCOMPARE(watch->texts(), QStringList{MsgDone});
    QCOMPARE(watch->seen().first().caption, ProgramTitle);
    QVERIFY(!form->session().isRolling());
    QVERIFY(workerEnded());
    // The timer goes on ticking after the run.
    QVERIFY(form->drawTimer()->isEnabled());

    const QStringList drawn = results();
    QCOMPARE(QSet<QString>(drawn.cbegin(), drawn.cend()).size(), winners);
    QStringList left = Five;
    for (const QString &w : drawn) {
        QVERIFY(left.contains(w));
        left.removeAll(w);
    }
    QCOMPARE(linesOf(*form->participantList()), left);
    QCOMPARE(left.size(), 5 - winners);

    // A tick after the run does nothing.
    tick();
    QCOMPARE(results(), drawn);
    QCOMPARE(watch->texts(), QStringList{MsgDone});
}

void TestDraw::automaticRunOnRealTimerTicks()
{
    setParticipants(Five);
    choosePrize();
    form->quotaField()->setText(QStringLiteral("2"));
    form->intervalField()->selectAll();
    QTest::keyClicks(form->intervalField(), QStringLiteral("1"));
    QCOMPARE(form->drawTimer()->interval(), 1000u);
    setAutomatic(true);

    press();
    QVERIFY(workerRunning());
    QTRY_VERIFY_WITH_TIMEOUT(watch->texts().contains(MsgDone), 20000);
    QCOMPARE(watch->texts(), QStringList{MsgDone});
    QCOMPARE(results().size(), 2);
    QCOMPARE(form->session().winnerCount(), 2);
    QCOMPARE(form->participantList()->count(), 3);
    QVERIFY(!form->session().isRolling());
    // The next real ticks find nothing rolling and leave the results alone.
    QTest::qWait(1500);
    QCOMPARE(results().size(), 2);
    QCOMPARE(watch->texts(), QStringList{MsgDone});
}

void TestDraw::messagesBeforeStart_data()
{
    QTest::addColumn<QString>("participants");
    QTest::addColumn<QString>("quota");
    QTest::addColumn<bool>("prize");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus"); // empty: stays on the pressed button

    const QString list = Five.join(u'\n');
    QTest::newRow("empty list, manual") << QString() << QStringLiteral("1") << true << false << MsgEmptyList << QString();
    QTest::newRow("empty list, automatic") << QString() << QStringLiteral("1") << true << true << MsgEmptyList << QString();
    QTest::newRow("blank quota, manual") << list << QStringLiteral(" \t ") << true << false << MsgNoQuota << QStringLiteral("Edit1");
    QTest::newRow("empty quota, automatic") << list << QStringLiteral("") << true << true << MsgNoQuota << QStringLiteral("Edit1");
    QTest::newRow("no prize, manual") << list << QStringLiteral("1") << false << false << MsgNoPrizeManual << QStringLiteral("ComboBox1");
    QTest::newRow("no prize, automatic") << list << QStringLiteral("1") << false << true << MsgNoPrizeAuto << QString();
    // The quota is checked before the prize.
    QTest::newRow("blank quota and no prize, automatic") << list << QStringLiteral(" ") << false << true << MsgNoQuota << QStringLiteral("Edit1");
    QTest::newRow("empty list wins over the rest") << QString() << QStringLiteral("") << false << false << MsgEmptyList << QString();
}

void TestDraw::messagesBeforeStart()
{
    QFETCH(QString, participants);
    QFETCH(QString, quota);
    QFETCH(bool, prize);
    QFETCH(bool, automatic);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    form->participantList()->setText(participants);
    form->quotaField()->setText(quota);
    if (prize)
        choosePrize();
    setAutomatic(automatic);
    QList<int> buttons;
    watch->onBox = [&](QMessageBox *box) { buttons << int(box->buttons().size()); };

    press();
    QCOMPARE(watch->texts(), QStringList{message});
    QCOMPARE(watch->seen().first().caption, ProgramTitle);
    QVERIFY(watch->seen().first().icon != QMessageBox::Critical);
    QCOMPARE(buttons, QList<int>{1});
    QVERIFY(form->focusWidget());
    QCOMPARE(form->focusWidget()->objectName(), focus.isEmpty() ? QStringLiteral("BitBtn2") : focus);

    // Nothing started.
    QCOMPARE(form->startButton()->text(), StartCaption);
    QVERIFY(!form->session().isRolling());
    QVERIFY(!form->session().worker());
    QVERIFY(!form->drawTimer()->isEnabled());
    QCOMPARE(results(), QStringList());
}

void TestDraw::badIntervalStopsAutomaticStart_data()
{
    // Every text that is no integer is the draw session's (tst_drawsession).
    QTest::addColumn<QString>("interval");
    QTest::newRow("letters") << QStringLiteral("abc");
    QTest::newRow("empty") << QString();
}

void TestDraw::badIntervalStopsAutomaticStart()
{
    QFETCH(QString, interval);
    setParticipants(Five);
    choosePrize();
    setAutomatic(true);

    // The field's own change already fails and keeps the timer as it was.
    form->intervalField()->setText(interval);
    QCOMPARE(watch->texts(), QStringList{notValid(interval)});
    QCOMPARE(form->drawTimer()->interval(), 20000u);
    watch->clear();

    press();
    QCOMPARE(watch->texts(), QStringList{notValid(interval)});
    QCOMPARE(watch->seen().first().icon, QMessageBox::Critical);
    QCOMPARE(watch->seen().first().caption, ProgramTitle);
    QVERIFY(!form->session().worker());
    QVERIFY(!form->session().isRolling());
    QVERIFY(!form->drawTimer()->isEnabled());
    QCOMPARE(form->drawTimer()->interval(), 20000u);
    QCOMPARE(form->startButton()->text(), StartCaption);
    QCOMPARE(results(), QStringList());
    QCOMPARE(form->participantList()->count(), 5);
}

void TestDraw::badQuotaEndsAutomaticRunAfterFirstWinner()
{
    setParticipants(Five);
    choosePrize();
    form->quotaField()->setText(QStringLiteral("abc"));
    form->intervalField()->setText(QStringLiteral("600"));
    setAutomatic(true);

    press();
    QVERIFY(workerRunning());
    QVERIFY(picksArrive());
    const QPointer<const draw::RollingWorker> first = form->session().worker();
    tick();
    QCOMPARE(results().size(), 1);
    QCOMPARE(form->participantList()->count(), 4);
    QCOMPARE(form->session().winnerCount(), 1);
    QCOMPARE(watch->texts(), QStringList{notValid(QStringLiteral("abc"))});
    QCOMPARE(watch->seen().first().icon, QMessageBox::Critical);
    // No further worker: the one that drew the winner is the last.
    QVERIFY(!first.isNull());
    QCOMPARE(form->session().worker(), first.data());
    QVERIFY(workerEnded());
    QVERIFY(!form->session().isRolling());

    tick();
    QCOMPARE(results().size(), 1);
    QCOMPARE(watch->texts().size(), 1);
}

void TestDraw::intervalFieldSetsTimer_data()
{
    // The field's text to the timer's period; the arithmetic of every form
    // of the number is the draw session's (tst_drawsession).
    QTest::addColumn<QString>("seconds");
    QTest::addColumn<quint32>("interval");
    QTest::newRow("25") << QStringLiteral("25") << 25000u;
    QTest::newRow("0 gives no ticks") << QStringLiteral("0") << 0u;
}

void TestDraw::intervalFieldSetsTimer()
{
    QFETCH(QString, seconds);
    QFETCH(quint32, interval);
    setParticipants(Five);
    choosePrize();
    setAutomatic(true);

    form->intervalField()->setText(seconds);
    QCOMPARE(form->drawTimer()->interval(), interval);
    // A disabled timer starts no period when its interval changes.
    QVERIFY(!form->drawTimer()->isEnabled());
    QCOMPARE(form->drawTimer()->periodsStarted(), quint64(0));

    press();
    QCOMPARE(watch->texts(), QStringList());
    QVERIFY(form->drawTimer()->isEnabled());
    QCOMPARE(form->drawTimer()->interval(), interval);
    QVERIFY(workerRunning());
    if (interval == 0) {
        QCOMPARE(form->drawTimer()->periodsStarted(), quint64(0));
        QCOMPARE(form->drawTimer()->remainingTime(), qint64(-1));
    } else {
        QCOMPARE(form->drawTimer()->periodsStarted(), quint64(1));
        // A long period never ends early, however long it is.
        QVERIFY(form->drawTimer()->remainingTime() > 0);
        QVERIFY(form->drawTimer()->remainingTime() <= qint64(interval));
        if (interval >= 3000)
            QVERIFY(form->drawTimer()->remainingTime() > qint64(interval) - 2000);
    }
}

void TestDraw::intervalKeptWhileFieldIsBad()
{
    // Typed as the operator does: clearing the field on the way to a new
    // value shows the error once and keeps the interval.
    form->intervalField()->selectAll();
    QTest::keyClicks(form->intervalField(), QStringLiteral("3"));
    QCOMPARE(form->drawTimer()->interval(), 3000u);
    QCOMPARE(watch->texts(), QStringList());

    QTest::keyClick(form->intervalField(), Qt::Key_Backspace);
    QCOMPARE(watch->texts(), QStringList{notValid(QString())});
    QCOMPARE(watch->seen().last().icon, QMessageBox::Critical);
    QCOMPARE(watch->seen().last().caption, ProgramTitle);
    QCOMPARE(form->drawTimer()->interval(), 3000u);

    QTest::keyClicks(form->intervalField(), QStringLiteral("x"));
    QCOMPARE(watch->texts().last(), notValid(QStringLiteral("x")));
    QCOMPARE(form->drawTimer()->interval(), 3000u);

    QTest::keyClick(form->intervalField(), Qt::Key_Backspace);
    QTest::keyClicks(form->intervalField(), QStringLiteral("7"));
    QCOMPARE(form->drawTimer()->interval(), 7000u);
    QCOMPARE(watch->texts().size(), 3);
}

void TestDraw::startDuringManualDrawWithAutoTicked()
{
    setParticipants(Five);
    choosePrize();
    form->intervalField()->setText(QStringLiteral("600"));
    // A finished automatic run leaves a count of 1 and the timer running.
    setAutomatic(true);
    press();
    tick();
    QCOMPARE(watch->texts(), QStringList{MsgDone});
    QCOMPARE(form->session().winnerCount(), 1);
    QVERIFY(form->drawTimer()->isEnabled());
    const quint64 periods = form->drawTimer()->periodsStarted();

    setAutomatic(false);
    press();
    QCOMPARE(form->startButton()->text(), StopCaption);
    // Enabling the running timer does not restart its period.
    QCOMPARE(form->drawTimer()->periodsStarted(), periods);
    QVERIFY(picksArrive());
    const QPointer<const draw::RollingWorker> rolling = form->session().worker();

    setAutomatic(true);
    press();
    QCOMPARE(form->session().winnerCount(), 0);
    QCOMPARE(form->startButton()->text(), StopCaption);
    QVERIFY(!rolling.isNull());
    QCOMPARE(form->session().worker(), rolling.data());
    QVERIFY(workerRunning());
    QVERIFY(form->session().isRolling());
    QCOMPARE(results().size(), 1);
    QCOMPARE(form->drawTimer()->periodsStarted(), periods);
    QCOMPARE(watch->texts(), QStringList{MsgDone});

    // The next tick still ends it as a manual draw.
    tick();
    QCOMPARE(results().size(), 2);
    QCOMPARE(form->startButton()->text(), StartCaption);
    QVERIFY(!form->drawTimer()->isEnabled());
    QCOMPARE(form->session().winnerCount(), 0);
    QCOMPARE(watch->texts(), QStringList{MsgDone});
}

void TestDraw::startDuringAutomaticRunRestartsCount()
{
    setParticipants(Five);
    choosePrize();
    form->quotaField()->setText(QStringLiteral("2"));
    form->intervalField()->setText(QStringLiteral("600"));
    setAutomatic(true);
    press();
    tick();
    QCOMPARE(form->session().winnerCount(), 1);
    QVERIFY(picksArrive());
    const QPointer<const draw::RollingWorker> replaced = form->session().worker();
    const quint64 periods = form->drawTimer()->periodsStarted();

    press();
    QCOMPARE(form->session().winnerCount(), 0);
    QVERIFY(replaced.isNull());
    QVERIFY(workerRunning());
    QVERIFY(form->session().isRolling());
    QCOMPARE(form->startButton()->text(), StartCaption);
    // Same interval: the running period goes on.
    QCOMPARE(form->drawTimer()->periodsStarted(), periods);
    QCOMPARE(results().size(), 1);

    // Counted afresh: two more winners before the run is complete.
    tick();
    QCOMPARE(form->session().winnerCount(), 1);
    QCOMPARE(watch->texts(), QStringList());
    tick();
    QCOMPARE(form->session().winnerCount(), 2);
    QCOMPARE(watch->texts(), QStringList{MsgDone});
    QCOMPARE(results().size(), 3);
    QCOMPARE(form->participantList()->count(), 2);
}

void TestDraw::startDuringAutomaticRunWithAutoUnticked()
{
    setParticipants(Five);
    choosePrize();
    form->quotaField()->setText(QStringLiteral("3"));
    form->intervalField()->setText(QStringLiteral("600"));
    setAutomatic(true);
    press();
    tick();
    QCOMPARE(form->session().winnerCount(), 1);
    QVERIFY(picksArrive());
    const QPointer<const draw::RollingWorker> replaced = form->session().worker();

    setAutomatic(false);
    press();
    QCOMPARE(form->startButton()->text(), StopCaption);
    QVERIFY(replaced.isNull());
    QVERIFY(workerRunning());

    // It ends as a manual draw: one winner, timer off, the count untouched.
    tick();
    QCOMPARE(results().size(), 2);
    QCOMPARE(form->startButton()->text(), StartCaption);
    QVERIFY(!form->drawTimer()->isEnabled());
    QVERIFY(!form->session().isRolling());
    QCOMPARE(form->session().winnerCount(), 1);
    QCOMPARE(form->participantList()->count(), 3);
    QCOMPARE(watch->texts(), QStringList());
}

void TestDraw::hiddenButtonStopsWorkerOnly()
{
    setParticipants(Five);
    choosePrize();
    press();
    QVERIFY(picksArrive());

    form->stopRollingButton()->click();
    QVERIFY(!form->session().isRolling());
    QTRY_VERIFY(workerEnded());
    QCOMPARE(form->startButton()->text(), StopCaption);
    QVERIFY(form->drawTimer()->isEnabled());
    // The picks stop with the worker.
    QCoreApplication::processEvents();
    const int shown = form->rollingList()->count();
    QTest::qWait(60);
    QCOMPARE(form->rollingList()->count(), shown);
    const QString lastPick = form->pickField()->text();

    // Ticks need a rolling draw.
    tick();
    QCOMPARE(results(), QStringList());
    QCOMPARE(form->startButton()->text(), StopCaption);

    // The next press records the last pick.
    press();
    QCOMPARE(results(), QStringList{lastPick});
    QCOMPARE(Five.at(form->session().lastWinner()->index), lastPick);
    QCOMPARE(form->startButton()->text(), StartCaption);
    QVERIFY(!form->drawTimer()->isEnabled());
    QVERIFY(!form->participantList()->text().contains(lastPick));
    QCOMPARE(watch->texts(), QStringList());
}

void TestDraw::oneLineList()
{
    const QString only = QStringLiteral("唯一的参与者");
    setParticipants({only});
    choosePrize();
    const int before = form->rollingList()->count();
    press();
    QVERIFY(picksArrive(5));
    press();
    QCOMPARE(results(), QStringList{only});
    QCOMPARE(form->participantList()->count(), 0);
    QCOMPARE(form->participantList()->text(), QString());
    QTRY_COMPARE(form->pickField()->text(), only);
    const QStringList rolled = linesOf(*form->rollingList()).mid(before);
    QVERIFY(rolled.size() >= 5);
    QCOMPARE(QSet<QString>(rolled.cbegin(), rolled.cend()), QSet<QString>{only});

    // With the list used up, the next press finds it empty.
    press();
    QCOMPARE(watch->texts(), QStringList{MsgEmptyList});
    QVERIFY(!form->session().worker()->isRunning());
}

void TestDraw::hugeEntryShownShortRecordedWhole()
{
    // A file without line breaks is one entry; rolling it in full a hundred
    // times a second would freeze the screen and fill memory.
    const QString huge(200000, u'9');
    setParticipants({huge});
    choosePrize();
    const int before = form->rollingList()->count();
    press();
    QVERIFY(picksArrive(5));
    press();
    QCOMPARE(results(), QStringList{huge});
    QTRY_VERIFY(!form->pickField()->text().isEmpty());
    QVERIFY(huge.startsWith(form->pickField()->text()));
    QVERIFY(form->pickField()->text().size() <= 1024);
    for (const QString &shown : linesOf(*form->rollingList()).mid(before))
        QVERIFY(shown.size() <= 1024 && huge.startsWith(shown));
}

void TestDraw::undoNeverBringsBackAWinner_data()
{
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("Ctrl+Z") << false;
    QTest::newRow("context menu") << true;
}

void TestDraw::undoNeverBringsBackAWinner()
{
    QFETCH(bool, byMenu);
    // The operator types the list, so there is an edit to take back.
    plat::ListMemo *memo = form->participantList();
    memo->setText(QString());
    memo->setFocus();
    for (const char *entry : {"a", "b"}) {
        QTest::keyClicks(memo, QString::fromLatin1(entry));
        QTest::keyClick(memo, Qt::Key_Return);
    }
    QTest::keyClicks(memo, QStringLiteral("c"));
    QTest::keySequence(memo, QKeySequence::SelectAll);
    QTest::keyClick(memo, Qt::Key_Delete);
    QTest::keySequence(memo, QKeySequence::Undo);
    QCOMPARE(memo->text(), QStringLiteral("a\r\nb\r\nc"));
    QVERIFY(memo->isUndoAvailable());

    choosePrize();
    press();
    QVERIFY(picksArrive());
    press();
    QCOMPARE(results().size(), 1);
    const QString winner = results().first();
    const QStringList left = linesOf(*memo);
    QVERIFY(!left.contains(winner));
    QCOMPARE(left.size(), 2);

    memo->setFocus();
    if (byMenu) {
        // The menu's undo is there and disabled; it is tried all the same.
        QTimer::singleShot(0, this, [] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            QAction *undo = menu->actions().first();
            QCOMPARE(undo->text().section(u'\t', 0, 0), QStringLiteral("撤消(&U)"));
            QVERIFY(!undo->isEnabled());
            undo->trigger();
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                memo->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(memo, &event);
    } else {
        QTest::keySequence(memo, QKeySequence::Undo);
        QTest::keySequence(memo, QKeySequence(Qt::ControlModifier | Qt::Key_Z));
    }
    QCOMPARE(linesOf(*memo), left);
    QCOMPARE(form->publishedParticipants().count(), left.size());
    for (int i = 0; i < left.size(); ++i)
        QCOMPARE(form->publishedParticipants().line(i), left.at(i));
}

void TestDraw::listClearedWhileRolling_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<bool>("byKeys");
    QTest::newRow("manual, clear button") << false << false;
    QTest::newRow("manual, deleted by keys") << false << true;
    QTest::newRow("automatic, clear button") << true << false;
}

void TestDraw::listClearedWhileRolling()
{
    QFETCH(bool, automatic);
    QFETCH(bool, byKeys);
    setParticipants(Five);
    choosePrize();
    form->quotaField()->setText(QStringLiteral("3"));
    form->intervalField()->setText(QStringLiteral("600"));
    setAutomatic(automatic);
    press();
    QVERIFY(picksArrive());
    const QPointer<const draw::RollingWorker> rolling = form->session().worker();

    if (byKeys) {
        form->participantList()->setFocus();
        QTest::keyClick(form->participantList(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(form->participantList(), Qt::Key_Delete);
    } else {
        QTest::mouseClick(form->clearButton(), Qt::LeftButton);
    }
    QCOMPARE(form->participantList()->count(), 0);
    // The worker goes on rolling over nothing.
    QTRY_COMPARE(form->pickField()->text(), QString());
    QTRY_COMPARE(form->rollingList()->line(form->rollingList()->count() - 1), QString());
    QVERIFY(workerRunning());

    QStringList expectedBoxes;
    if (!automatic) {
        // The start button first checks the list: an empty one is refused
        // and the draw rolls on, to be ended by the timer.
        press();
        expectedBoxes << MsgEmptyList;
        QCOMPARE(watch->texts(), expectedBoxes);
        QCOMPARE(form->startButton()->text(), StopCaption);
        QVERIFY(workerRunning());
    }
    tick();
    expectedBoxes << MsgListUsedUp;
    QCOMPARE(results(), QStringList());
    QCOMPARE(form->session().winnerCount(), 0);
    QCOMPARE(watch->texts(), expectedBoxes);
    QCOMPARE(watch->seen().last().caption, ProgramTitle);
    QCOMPARE(form->startButton()->text(), StartCaption);
    QVERIFY(!form->session().isRolling());
    // No new worker starts on the empty list.
    QCOMPARE(form->session().worker(), rolling.data());
    QVERIFY(workerEnded());
    if (!automatic)
        QVERIFY(!form->drawTimer()->isEnabled());
}

void TestDraw::listOfLineBreaksIsNotEmpty()
{
    // Two blank lines are two entries.
    form->participantList()->setText(QStringLiteral("\n\n"));
    QCOMPARE(form->participantList()->count(), 2);
    choosePrize();
    press();
    QCOMPARE(form->startButton()->text(), StopCaption);
    QVERIFY(picksArrive());
    press();
    QCOMPARE(results(), QStringList{QString()});
    QCOMPARE(form->resultsBox()->count(), resultsBefore + 1);
    QCOMPARE(form->participantList()->count(), 0);
    QCOMPARE(watch->texts(), QStringList());
}

void TestDraw::automaticRunUsesUpTheList()
{
    const QStringList two{QStringLiteral("甲"), QStringLiteral("乙")};
    setParticipants(two);
    choosePrize();
    form->quotaField()->setText(QStringLiteral("5"));
    form->intervalField()->setText(QStringLiteral("600"));
    setAutomatic(true);
    press();
    QVERIFY(picksArrive(1));
    tick();
    QCOMPARE(watch->texts(), QStringList());
    QVERIFY(form->session().isRolling());
    QVERIFY(picksArrive(1));

    // The tick that draws the last participant ends the run there and then:
    // no worker starts over the empty list.
    const QPointer<const draw::RollingWorker> last = form->session().worker();
    tick();
    QCOMPARE(watch->texts(), QStringList{MsgListUsedUp});
    QCOMPARE(form->session().worker(), last.data());
    QVERIFY(!form->session().isRolling());
    QVERIFY(workerEnded());
    const QStringList drawn = results();
    QCOMPARE(QSet<QString>(drawn.cbegin(), drawn.cend()), QSet<QString>(two.cbegin(), two.cend()));
    QCOMPARE(drawn.size(), 2);
    QCOMPARE(form->session().winnerCount(), 2);
    QCOMPARE(form->participantList()->count(), 0);
    QCoreApplication::processEvents();
    const int shown = form->rollingList()->count();

    // Later ticks find nothing rolling.
    tick();
    QTest::qWait(50);
    QCOMPARE(form->rollingList()->count(), shown);
    QCOMPARE(form->session().worker(), last.data());
    QCOMPARE(results(), drawn);
    QCOMPARE(watch->texts().size(), 1);
}

void TestDraw::winnerIsThePickShown_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<QString>("edit");
    for (const bool automatic : {false, true}) {
        for (const char *edit : {"Enter typed above", "paste above", "cut above"})
            QTest::addRow("%s, %s", automatic ? "automatic" : "manual", edit)
                << automatic << QString::fromLatin1(edit);
    }
}

void TestDraw::winnerIsThePickShown()
{
    // The operator edits the list after the last pick is shown and before
    // the draw stops: the automatic run's timer does not wait for the
    // operator, nor does a hurried second press. The name shown wins.
    QFETCH(bool, automatic);
    QFETCH(QString, edit);
    QStringList names;
    for (int i = 1; i <= 12; ++i)
        names << QStringLiteral("参与者%1").arg(i);
    setParticipants(names);
    choosePrize();
    form->quotaField()->setText(QStringLiteral("1")); // an automatic run stops after one winner
    form->intervalField()->setText(QStringLiteral("600"));
    setAutomatic(automatic);
    plat::ListMemo *memo = form->participantList();
    memo->setFocus();
    QApplication::clipboard()->setText(QStringLiteral("新来的\n"));

    for (int draw = 1; draw <= 3; ++draw) {
        press();
        QVERIFY(picksArrive());
        // Just after a pick is shown, so that the worker is in its pause
        // while the edit and the stop are made.
        QVERIFY(picksArrive(1));
        const QStringList before = linesOf(*memo);
        if (edit == QLatin1String("Enter typed above")) {
            memo->setCursorPosition({0, 0});
            QTest::keyClick(memo, Qt::Key_Return);
        } else if (edit == QLatin1String("paste above")) {
            memo->setCursorPosition({0, 0});
            QTest::keySequence(memo, QKeySequence::Paste);
        } else {
            memo->select({0, 0}, {1, 0});
            QTest::keySequence(memo, QKeySequence::Cut);
        }
        const QStringList edited = linesOf(*memo);
        QVERIFY(edited != before);
        automatic ? tick() : press();

        QCOMPARE(results().size(), draw);
        const QString winner = results().last();
        QVERIFY2(before.contains(winner) || edited.contains(winner), qPrintable(winner));
        // Once the picks handed over before the stop are shown, the last of
        // them is the winner.
        QTRY_COMPARE(form->pickField()->text(), winner);
        QCOMPARE(form->rollingList()->line(form->rollingList()->count() - 1), winner);
        // Every line equal to it leaves the list as the edit left it.
        QStringList left = edited;
        left.removeAll(winner);
        QCOMPARE(linesOf(*memo), left);
    }
    QCOMPARE(watch->texts(), automatic ? QStringList(3, MsgDone) : QStringList());
}

void TestDraw::closingDuringDraw_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::newRow("manual") << false;
    QTest::newRow("automatic") << true;
}

void TestDraw::closingDuringDraw()
{
    QFETCH(bool, automatic);
    setParticipants(Five);
    choosePrize();
    form->intervalField()->setText(QStringLiteral("600"));
    setAutomatic(automatic);
    press();
    QVERIFY(picksArrive());

    QElapsedTimer t;
    t.start();
    QTest::mouseClick(form->exitButton(), Qt::LeftButton);
    QVERIFY2(t.elapsed() < QuickStopMs, qPrintable(QString::number(t.elapsed())));
    QVERIFY(!form->isVisible());
    QVERIFY(!form->session().isRolling());
    QVERIFY(workerEnded());
    QCoreApplication::processEvents();
    QCOMPARE(results(), QStringList());
    QCOMPARE(form->participantList()->count(), 5);
    QCOMPARE(watch->texts(), QStringList());
}

QTEST_MAIN(TestDraw)
#include "tst_draw.moc"
