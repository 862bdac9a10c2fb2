// The audience's stage: which screen it takes, what it shows of a draw, and
// how it follows screens plugged in and out. Qt's offscreen platform is given
// its screens by a file (one or two, from RAFFLE_STAGE_SCREENS); a projector
// plugged in during the run is a screen handed to Qt as a platform would.

#include "journal/journal.h"
#include "journal/verify.h"
#include "modalwatch.h"
#include "platform/widgets/fonts.h"
#include "ui/mainwindow.h"
#include "ui/stagescreen.h"
#include "ui/stagewindow.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <qpa/qplatformscreen.h>
#include <qpa/qwindowsysteminterface.h>

#include <memory>

using journal::DrawJournal;

namespace {

// A projector as the platform reports one: plugged in, it is a new screen.
class Projector : public QPlatformScreen
{
public:
    explicit Projector(const QRect &area) : m_area(area) {}
    // In desktop coordinates, so the stage's geometry can be compared with it directly.
    QRect geometry() const override { return m_area; }
    int depth() const override { return 32; }
    QImage::Format format() const override { return QImage::Format_RGB32; }
    QString name() const override { return QStringLiteral("projector"); }

private:
    QRect m_area;
};

// The two rectangles touch: the wall starts at x = 1280, where the laptop ends, and ends at 3200.
// main() gives the platform these same values, so comparing a window with one of them means that
// the window fills that screen.
const QRect Laptop(0, 0, 1280, 1024);
const QRect Wall(1280, 0, 1920, 1080);

// The first eight characters of the list's hash in the first draw_start event of a journal. It is
// empty when the file can't be opened or holds no such event, so callers check the length before
// comparing.
QString fingerprintOf(const QString &journalPath)
{
    QFile file(journalPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The piece after a final newline is empty. It parses to an empty object, has no event and is
    // passed over.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject e = QJsonDocument::fromJson(line).object();
        if (e.value(QStringLiteral("event")).toString() == QLatin1String("draw_start"))
            return e.value(QStringLiteral("sha256")).toString().left(8);
    }
    return {};
}

} // namespace

class TestStage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void choice_data();
    void choice();
    void fitting_data();
    void fitting();
    void placedOnTheOtherScreen_data();
    void placedOnTheOtherScreen();
    void oneScreen();
    void drawOnTheStage();
    void followsTheResults();
    void pagesWhenFull();
    void screensComeAndGo();
    void movesWhenItsScreenGoes();

private:
    // Counts the screens of the moment, so a test must ask before it plugs in a projector.
    bool twoScreens() const { return QGuiApplication::screens().size() == 2; }
    // The default choice behaves as "auto": a second screen gets the stage, and a lone screen gets
    // none. The choice is made only once the window is exposed on its screen, and the events it
    // posts are then delivered before the test goes on.
    void openWindow(const StageChoice &choice = {})
    {
        form = std::make_unique<MainWindow>();
        form->setJournal(journal.get());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->setStageChoice(choice);
        QCoreApplication::processEvents();
    }
    void choosePrize(const QString &prize)
    {
        QComboBox *selector = form->prizeSelector();
        selector->setCurrentIndex(selector->findText(prize));
        // Qt emits activated only when a user picks an entry, not for setCurrentIndex(), so the
        // signal is sent by hand.
        emit selector->activated(selector->currentIndex());
    }
    // One button does both: the first press starts a draw, the next stops it and gives the winner.
    void press() { QTest::mouseClick(form->startButton(), Qt::LeftButton); }
    // Waits up to five seconds for three more picks than the list holds at the call, and returns
    // false if they don't come. With 10 lines already there it waits for 13, so it also proves
    // that a draw under way is still rolling.
    bool picksArrive()
    {
        const int base = form->rollingList()->count();
        return QTest::qWaitFor([&] { return form->rollingList()->count() >= base + 3; }, 5000);
    }
    QString lastResult() const { return form->resultsBox()->line(form->resultsBox()->count() - 1); }

    // Qt Test runs all the functions on one TestStage object, so this folder lasts for the whole
    // run, while the pointers below are renewed for each test.
    QTemporaryDir dir;
    std::unique_ptr<DrawJournal> journal;
    std::unique_ptr<ModalWatch> watch;
    std::unique_ptr<MainWindow> form;
};

// Runs before each test function and again for each of its data rows.
void TestStage::init()
{
    watch = std::make_unique<ModalWatch>();
    journal = std::make_unique<DrawJournal>(dir.filePath(QStringLiteral("journal")));
    journal->programStarted(QStringLiteral("1.2.3"));
}

void TestStage::cleanup()
{
    // The window was handed a bare pointer to the journal, so it has to go first. This also runs
    // after a failed or skipped test.
    form.reset();
    journal.reset();
    watch.reset();
}

// The text counts screens from 1, the number columns count from 0, and -1 means no stage. So "2"
// with three screens and the operator on 0 gives 1.
void TestStage::choice_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("screens");
    QTest::addColumn<int>("operatorScreen");
    QTest::addColumn<int>("stage");
    QTest::newRow("auto, one screen") << "auto" << true << 1 << 0 << -1;
    QTest::newRow("auto, two") << "auto" << true << 2 << 0 << 1;
    // "auto" looks for a screen other than the operator's, not simply for the second: with the
    // operator on 1 the stage gets 0.
    QTest::newRow("auto, operator on the second") << "auto" << true << 2 << 1 << 0;
    QTest::newRow("auto, three") << "auto" << true << 3 << 0 << 1;
    QTest::newRow("off") << "off" << true << 2 << 0 << -1;
    QTest::newRow("2") << "2" << true << 3 << 0 << 1;
    QTest::newRow("3 of three") << "3" << true << 3 << 0 << 2;
    QTest::newRow("the operator's own") << "1" << true << 2 << 0 << -1;
    // Well-formed text may name a screen that isn't there. It parses, but gives no stage as long
    // as only two screens exist.
    QTest::newRow("not plugged in yet") << "3" << true << 2 << 0 << -1;
    QTest::newRow("0") << "0" << false << 2 << 0 << -1;
    QTest::newRow("-1") << "-1" << false << 2 << 0 << -1;
    // A sign is refused even when the number after it names a screen.
    QTest::newRow("+2") << "+2" << false << 2 << 0 << -1;
    QTest::newRow("empty") << "" << false << 2 << 0 << -1;
    QTest::newRow("word") << "projector" << false << 2 << 0 << -1;
}

void TestStage::choice()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, screens);
    QFETCH(int, operatorScreen);
    QFETCH(int, stage);
    const std::optional<StageChoice> choice = StageChoice::parse(text);
    QCOMPARE(choice.has_value(), valid);
    // In the refused rows there is no choice to place, and their -1 only fills the column.
    if (choice)
        QCOMPARE(stageScreen(*choice, screens, operatorScreen), stage);
}

void TestStage::fitting_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("mobile") << "13800138000";
    QTest::newRow("short name") << "张三";
    QTest::newRow("long name") << QStringLiteral(
        "北京市海淀区中关村大街第一百二十三号科技有限公司研发中心张三丰");
    QTest::newRow("latin") << QStringLiteral("Maximilian Alexander von Hohenberg-Wittelsbach");
}

void TestStage::fitting()
{
    // The largest type that fits: never wider than the screen, never
    // needlessly small.
    QFETCH(QString, name);
    const QFont face = plat::designFont(plat::Face::Song, 10, true);
    // From nearly the wall's full width down to a narrow strip, so that both short and long names
    // are tried against the limit.
    for (const qreal width : {1800.0, 1100.0, 300.0}) {
        const int pixels = StageWindow::fittedPixelSize(face, name, width, 300);
        QFont font = face;
        font.setPixelSize(pixels);
        QVERIFY2(QFontMetricsF(font).horizontalAdvance(name) <= width,
                 qPrintable(QStringLiteral("%1 px at %2").arg(pixels).arg(width)));
        // 300 is the ceiling passed in, and at the ceiling larger type might still fit. Below it
        // the next size must overflow: if 120 comes back, 121 has to be too wide.
        if (pixels < 300) {
            font.setPixelSize(pixels + 1);
            QVERIFY(QFontMetricsF(font).horizontalAdvance(name) > width);
        }
    }
}

void TestStage::placedOnTheOtherScreen_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("staged");
    QTest::newRow("auto") << "auto" << true;
    QTest::newRow("2") << "2" << true;
    QTest::newRow("off") << "off" << false;
    QTest::newRow("the operator's screen") << "1" << false;
}

void TestStage::placedOnTheOtherScreen()
{
    if (!twoScreens())
        QSKIP("needs the two screens of the default run");
    QFETCH(QString, choice);
    QFETCH(bool, staged);
    // Each row's text parses, so the optional can be read without a check.
    openWindow(*StageChoice::parse(choice));
    // The operator's window stays where it was, whatever the stage does.
    QCOMPARE(form->screen(), QGuiApplication::primaryScreen());
    QCOMPARE(form->geometry(), Laptop);
    // A stage that was not made and one that is hidden both count as not staged.
    QCOMPARE(form->stage() && form->stage()->isVisible(), staged);
    if (!staged)
        return;
    StageWindow *stage = form->stage();
    // Screens are listed in the order of the configuration main() writes, so the wall is at index
    // 1.
    QCOMPARE(stage->screen(), QGuiApplication::screens().at(1));
    QCOMPARE(stage->geometry(), Wall);
    QVERIFY(stage->windowFlags() & Qt::FramelessWindowHint);
    // The flag keeps the window system from giving the stage the keyboard; the focus policy
    // checked below does the same for the widget. Focus changes arrive as events, hence the
    // waiting comparison.
    QVERIFY(stage->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    // The keyboard stays with the operator.
    QTRY_COMPARE(QGuiApplication::focusWindow(), form->windowHandle());
    QCOMPARE(stage->focusPolicy(), Qt::NoFocus);

    // The key hides the stage and shows it again, on the same screen.
    QTest::keyClick(form.get(), MainWindow::StageKey);
    QVERIFY(!stage->isVisible());
    QTest::keyClick(form.get(), MainWindow::StageKey);
    QVERIFY(stage->isVisible());
    QCOMPARE(stage->geometry(), Wall);
    QTRY_COMPARE(QGuiApplication::focusWindow(), form->windowHandle());

    // Closing the operator's window ends the program, stage and all.
    form->close();
    // The pointer is still read here, so closing must hide the stage without deleting it.
    QVERIFY(!stage->isVisible());
}

void TestStage::oneScreen()
{
    // The environment variable is read once, in main(), so covering all the tests takes two runs:
    // tests that need the wall skip in one and those for a lone laptop in the other.
    if (twoScreens())
        QSKIP("runs with one screen (RAFFLE_STAGE_SCREENS=1)");
    openWindow();
    QVERIFY(!form->stage() || !form->stage()->isVisible());
    QCOMPARE(form->geometry(), Laptop);
    // The key has nothing to show.
    QTest::keyClick(form.get(), MainWindow::StageKey);
    QVERIFY(!form->stage() || !form->stage()->isVisible());
}

void TestStage::drawOnTheStage()
{
    if (!twoScreens())
        QSKIP("needs the two screens of the default run");
    openWindow();
    StageWindow *stage = form->stage();
    QVERIFY(stage && stage->isVisible());
    QCOMPARE(stage->title(), form->titleField()->text());
    form->titleField()->setText(QStringLiteral("2027年会抽奖"));
    // Compared without waiting: the stage has to follow the title field within the setText() call.
    QCOMPARE(stage->title(), QStringLiteral("2027年会抽奖"));
    // A fresh window starts with eight participants. The winner leaves the pool, so 7 are left
    // after the first draw.
    QCOMPARE(stage->poolCount(), 8);
    choosePrize(QStringLiteral("一等奖"));
    QCOMPARE(stage->prize(), QStringLiteral("一等奖"));
    QCOMPARE(stage->mode(), StageWindow::Mode::Idle);

    press();
    QVERIFY(picksArrive());
    QCOMPARE(stage->mode(), StageWindow::Mode::Rolling);
    // The picks go on while this is compared, so it waits for a moment when the two agree.
    QTRY_COMPARE(stage->rollingName(), form->pickField()->text());
    // grab() paints the widget there and then, so the painting code runs even though nobody sees
    // the screen.
    QVERIFY(stage->grab().size() == Wall.size()); // painted, at the wall's size
    QVERIFY(stage->bigPixelSize() > 100);

    press();
    const QString winner = lastResult();
    QCOMPARE(stage->mode(), StageWindow::Mode::Held);
    QCOMPARE(stage->heldWinner().name, winner);
    QCOMPARE(stage->poolCount(), 7);
    // The fingerprint is the journal's hash of the draw's list, as soon as
    // the journal has it; --verify prints the same for the draw.
    journal->flush();
    const QString fingerprint = fingerprintOf(journal->path());
    QCOMPARE(fingerprint.size(), 8);
    // The winner is shown first and the fingerprint follows through the event loop, hence the
    // wait. The list of winners compared next has to carry it too.
    QTRY_COMPARE(stage->heldWinner().fingerprint, fingerprint);
    QCOMPARE(stage->winners(), (QList<StageWindow::Winner>{{winner, fingerprint}}));
    const journal::Verdict verdict = journal::verifyJournal(journal->path());
    QCOMPARE(verdict.code, int(journal::Verdict::Sound));
    QVERIFY2(verdict.report.contains(StageWindow::fingerprintText(fingerprint)),
             qPrintable(verdict.report));

    // Held for its while even when the next draw starts at once.
    press();
    QVERIFY(picksArrive());
    // The new draw already has three picks, yet the stage still shows the last winner. It must
    // then go over to rolling by itself, without another press.
    QCOMPARE(stage->mode(), StageWindow::Mode::Held);
    QTRY_COMPARE_WITH_TIMEOUT(stage->mode(), StageWindow::Mode::Rolling, 5000);
    press();
    QCOMPARE(stage->winners().size(), 2);
}

void TestStage::followsTheResults()
{
    if (!twoScreens())
        QSKIP("needs the two screens of the default run");
    // A folder of its own, so the event read back comes from this journal and not from the one
    // init() opened.
    const QString folder = dir.filePath(QStringLiteral("restore"));
    QStringList drawn;
    {
        DrawJournal earlier(folder);
        earlier.programStarted(QStringLiteral("1.2.3"));
        // Built by hand because openWindow() would attach the fixture's journal.
        form = std::make_unique<MainWindow>();
        form->setJournal(&earlier);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->setStageChoice({});
        QCoreApplication::processEvents();
        choosePrize(QStringLiteral("二等奖"));
        for (int k = 0; k < 3; ++k) {
            press();
            QVERIFY(picksArrive());
            press();
            drawn << lastResult();
        }
        QCOMPARE(form->stage()->winners().size(), 3);
        // A winner not in the room: deleted, and off the stage.
        QTest::mouseClick(form->deleteLineButton(), Qt::LeftButton);
        drawn.removeLast();
        QCOMPARE(form->stage()->winners().size(), 2);
        QCOMPARE(form->stage()->mode(), StageWindow::Mode::Idle);
        // Puts the events on disk for readLastEvent(). The window is then deleted without close(),
        // so its close handling doesn't run, and it must go before the journal it points to leaves
        // this block.
        earlier.flush();
        form.reset(); // killed
    }

    // Restored: the stage shows the prize and its winners again.
    const auto last = journal::readLastEvent(folder, QString());
    QVERIFY(last);
    openWindow();
    // Set before offerRestore(), which asks its question in a message box. The hook finds the
    // button by its text and answers for the operator.
    watch->onBox = [](QMessageBox *box) {
        for (QAbstractButton *button : box->buttons())
            if (button->text() == QStringLiteral("恢复"))
                button->click();
    };
    QVERIFY(form->offerRestore(*last));
    StageWindow *stage = form->stage();
    QCOMPARE(stage->prize(), QStringLiteral("二等奖"));
    QStringList shown;
    for (const StageWindow::Winner &w : stage->winners())
        shown << w.name;
    // Order counts as well as names: the first two winners in the order drawn, and the deleted
    // third must not return.
    QCOMPARE(shown, drawn);
    QCOMPARE(stage->mode(), StageWindow::Mode::Idle);
    QCOMPARE(stage->poolCount(), form->participantPool().count());
}

void TestStage::pagesWhenFull()
{
    if (!twoScreens())
        QSKIP("needs the two screens of the default run");
    openWindow();
    StageWindow *stage = form->stage();
    choosePrize(QStringLiteral("三等奖"));
    const int per = stage->winnersPerPage();
    QVERIFY(per >= 8);
    // Winners are put straight into the results, without draws. If a page holds 8, these are 17
    // and fill pages of 8, 8 and 1: three pages, the last with index 2.
    for (int k = 0; k < per * 2 + 1; ++k)
        form->results().addWinner(QStringLiteral("获奖者%1").arg(k), QStringLiteral("三等奖"),
                                  QDateTime::currentDateTime());
    QCOMPARE(stage->winners().size(), per * 2 + 1);
    QCOMPARE(stage->pageCount(), 3);
    QCOMPARE(stage->page(), 2); // the newest winners
    // Another prize's winners are not this prize's.
    form->results().addWinner(QStringLiteral("别的奖"), QStringLiteral("一等奖"),
                              QDateTime::currentDateTime());
    QCOMPARE(stage->winners().size(), per * 2 + 1);
}

void TestStage::screensComeAndGo()
{
    // A projector plugged in after the start gets the stage; unplugged, it
    // takes the stage away. The draw rolls on throughout, and the
    // operator's window never moves.
    const int before = int(QGuiApplication::screens().size());
    openWindow(StageChoice{StageChoice::Kind::Screen, before + 1});
    QVERIFY(!form->stage() || !form->stage()->isVisible());
    choosePrize(QStringLiteral("一等奖"));
    press();
    QVERIFY(picksArrive());

    const QRect area(3200, 0, 1920, 1080);
    auto *projector = new Projector(area);
    // Qt takes the screen over and deletes it in handleScreenRemoved(), so it is made with new and
    // not touched after its removal.
    QWindowSystemInterface::handleScreenAdded(projector);
    QTRY_VERIFY(form->stage() && form->stage()->isVisible());
    StageWindow *stage = form->stage();
    QCOMPARE(stage->geometry(), area);
    QCOMPARE(form->geometry(), Laptop);
    QVERIFY(form->session().isRolling());
    QTRY_COMPARE(stage->mode(), StageWindow::Mode::Rolling);

    QWindowSystemInterface::handleScreenRemoved(projector);
    // No waiting here: the stage must be hidden by the time the removal returns.
    QVERIFY(!stage->isVisible());
    QCOMPARE(form->geometry(), Laptop);
    QVERIFY(form->session().isRolling());
    // Counts from the list as it stands now, so three new picks show that the draw outlived the
    // screen.
    QVERIFY(picksArrive());
    press();
    QCOMPARE(form->resultsBox()->count(), 2);
    QTRY_COMPARE(QGuiApplication::focusWindow(), form->windowHandle());
}

void TestStage::movesWhenItsScreenGoes()
{
    // Two projectors plugged into a laptop: the stage takes the first, and
    // the second when the first is unplugged.
    if (twoScreens())
        QSKIP("runs with one screen (RAFFLE_STAGE_SCREENS=1)");
    openWindow();
    auto *first = new Projector(QRect(1280, 0, 1920, 1080));
    // Another place and a smaller size than the first, so the geometry alone tells which projector
    // holds the stage.
    auto *second = new Projector(QRect(3200, 0, 1280, 720));
    QWindowSystemInterface::handleScreenAdded(first);
    QTRY_VERIFY(form->stage() && form->stage()->isVisible());
    QCOMPARE(form->stage()->geometry(), first->geometry());
    QWindowSystemInterface::handleScreenAdded(second);
    // A further screen must not draw the stage away from the one it is on.
    QCOMPARE(form->stage()->geometry(), first->geometry());
    QWindowSystemInterface::handleScreenRemoved(first);
    QTRY_VERIFY(form->stage()->isVisible());
    // Only the second projector may be asked now, since Qt has deleted the first.
    QCOMPARE(form->stage()->geometry(), second->geometry());
    QCOMPARE(form->geometry(), Laptop);
    QTRY_COMPARE(QGuiApplication::focusWindow(), form->windowHandle());
    QWindowSystemInterface::handleScreenRemoved(second);
    QVERIFY(!form->stage()->isVisible());
}

int main(int argc, char *argv[])
{
    // The screens, before the application asks the platform for them.
    QTemporaryDir config;
    // Only the exact value "1" gives a single screen; unset or anything else gives two.
    const bool one = qgetenv("RAFFLE_STAGE_SCREENS") == "1";
    QJsonArray screens{QJsonObject{{QStringLiteral("name"), QStringLiteral("laptop")},
                                   {QStringLiteral("x"), Laptop.x()},
                                   {QStringLiteral("y"), Laptop.y()},
                                   {QStringLiteral("width"), Laptop.width()},
                                   {QStringLiteral("height"), Laptop.height()}}};
    if (!one)
        screens.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("wall")},
                                   {QStringLiteral("x"), Wall.x()},
                                   {QStringLiteral("y"), Wall.y()},
                                   {QStringLiteral("width"), Wall.width()},
                                   {QStringLiteral("height"), Wall.height()}});
    // The folder is declared before the application, so the file outlasts it.
    const QString path = config.filePath(QStringLiteral("screens.json"));
    QFile file(path);
    // write() returns a negative count on failure. Without the file the tests would run on the
    // wrong screens, so the program stops with 2.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(QJsonObject{{QStringLiteral("screens"), screens}}).toJson()) < 0)
        return 2;
    // Closing flushes the text to disk, where the platform plugin reads it.
    file.close();
    // Must precede QApplication, whose constructor loads the platform plugin named here.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + path.toLocal8Bit());

    QApplication app(argc, argv);
    TestStage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_stage.moc"
