// An import that takes a while, on the real window: the file is read off the
// window's thread while the window goes on answering and a draw goes on
// rolling; what waits meanwhile and how it shows; 取消 and Esc; the error
// once the read ends; and the window closed in the middle of it.
//
// The slow file is a workbook whose sheet unpacks to more than the import
// takes: it is read, and unpacked, for a good while before it is refused.

#include "platform/core/rules/intervaltimer.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/filedialog.h"
#include "tests/modalwatch.h"
#include "tests/participantlists.h"
#include "ui/mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

const QString ProgramTitle = QStringLiteral("抽奖平台");
const QString StopCaption = QStringLiteral("获取抽奖结果");
const QString MsgDone = QStringLiteral("抽奖完成！");

QString slowFile()
{
    return QStringLiteral(RAFFLE_WORKBOOKS_DIR "/bomb.xlsx");
}

// Waits given for the normal build, longer under the sanitizers.
int scaled(int ms)
{
    return ms * std::max(1, qEnvironmentVariableIntValue("RAFFLE_TIME_FACTOR"));
}

// Answers the window's open dialog as soon as it is up, as the operator
// would: the file is selected and confirmed.
class OpenDialogAnswer : public QObject
{
public:
    explicit OpenDialogAnswer(QString path) : m_path(std::move(path))
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *dialog = qobject_cast<plat::FileDialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // The name box, while it has the focus, keeps what was typed
            // there; the operator's click into the file list takes it.
            if (QWidget *focused = QApplication::focusWidget())
                focused->clearFocus();
            dialog->selectFile(m_path);
            dialog->accept();
            answered = !dialog->isVisible();
            if (answered)
                m_timer.stop();
        });
        m_timer.start();
    }

    bool answered = false;

private:
    QString m_path;
    QTimer m_timer;
};

enum class CallOff { CancelButton, EscInList, EscInPrizeSelector, EscAfterTheRead };

} // namespace

class TestImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void slowImportWaitsThenReports();
    void calledOff_data();
    void calledOff();
    void drawGoesOn_data();
    void drawGoesOn();
    void windowClosedMidImport_data();
    void windowClosedMidImport();
    void hostileCalledOff_data();
    void hostileCalledOff();
    void focusComesBack();

private:
    // Through the import button and the real open dialog.
    void import(const QString &path);
    // The controls as they are when no import runs.
    void checkNothingWaits();

    QTemporaryDir m_dir;
    std::unique_ptr<ModalWatch> m_watch;
    std::unique_ptr<MainWindow> m_form;
};

void TestImport::initTestCase()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setQuitOnLastWindowClosed(false);
    plat::setProgramTitle(ProgramTitle);
    QVERIFY2(QFile::exists(slowFile()), qPrintable(slowFile()));
    QVERIFY(m_dir.isValid());
}

void TestImport::init()
{
    m_watch = std::make_unique<ModalWatch>();
    m_form = std::make_unique<MainWindow>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void TestImport::cleanup()
{
    m_form.reset();
    m_watch.reset();
}

void TestImport::import(const QString &path)
{
    OpenDialogAnswer answer(path);
    QTest::mouseClick(m_form->importButton(), Qt::LeftButton);
    QVERIFY(answer.answered);
    // A desktop's window manager gives the window the keyboard back once
    // the dialog has closed; Qt's offscreen platform leaves that to the test.
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void TestImport::checkNothingWaits()
{
    QVERIFY(!m_form->isImporting());
    QVERIFY(!m_form->participantList()->isReadOnly());
    QVERIFY(m_form->importButton()->isEnabled());
    QVERIFY(m_form->clearButton()->isEnabled());
    QVERIFY(m_form->startButton()->isEnabled());
    QVERIFY(m_form->importProgress()->isHidden());
    QCOMPARE(m_form->participantList()->viewport()->cursor().shape(), Qt::IBeamCursor);
}

void TestImport::slowImportWaitsThenReports()
{
    plat::ListMemo *list = m_form->participantList();
    const QString before = list->text();
    checkNothingWaits();
    QSignalSpy ended(m_form.get(), &MainWindow::importFinished);
    QElapsedTimer clock;
    clock.start();
    import(slowFile());

    // The dialog has closed, and the read goes on without it.
    QVERIFY(m_form->isImporting());
    QVERIFY(!m_form->openDialog()->isVisible());
    QVERIFY(list->isReadOnly());
    QVERIFY(!m_form->importButton()->isEnabled());
    QVERIFY(!m_form->clearButton()->isEnabled());
    QVERIFY(!m_form->startButton()->isEnabled());
    // A read that may yet end at once shows nothing of its own.
    QVERIFY(m_form->importProgress()->isHidden());

    // Typing, 清除项目 and the start button change nothing while it runs.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_X);
    QTest::keyClick(list, Qt::Key_Delete);
    QTest::mouseClick(m_form->clearButton(), Qt::LeftButton);
    m_form->prizeSelector()->setCurrentIndex(0);
    QTest::mouseClick(m_form->startButton(), Qt::LeftButton);
    QCOMPARE(list->text(), before);
    QVERIFY(!m_form->session().isRolling());

    // After about half a second: the file, how far, 取消, and the box waiting.
    QTRY_VERIFY_WITH_TIMEOUT(m_form->importProgress()->isVisible(), scaled(5000));
    QVERIFY(clock.elapsed() >= 500);
    QVERIFY(m_form->isImporting());
    auto *label = m_form->importProgress()->findChild<QLabel *>(QStringLiteral("ImportLabel"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("正在导入 bomb.xlsx"));
    QVERIFY(m_form->importCancelButton()->isVisible());
    QCOMPARE(m_form->importCancelButton()->text(), QStringLiteral("取消"));
    QCOMPARE(list->viewport()->cursor().shape(), Qt::BusyCursor);
    QTRY_VERIFY_WITH_TIMEOUT(m_form->importProgressBar()->value() > 0, scaled(5000));

    // The error as a read on the window's thread gave it, once, when the
    // read ends; the list as it was, and nothing waits any more.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, scaled(120000));
    QCOMPARE(m_watch->seen().size(), 1);
    QCOMPARE(m_watch->seen()[0].text,
             QStringLiteral("Cannot open file \"%1\". The workbook unpacks to more than 512 MiB, "
                            "as a zip bomb does.")
                 .arg(QDir::toNativeSeparators(slowFile())));
    QCOMPARE(m_watch->seen()[0].icon, QMessageBox::Critical);
    QCOMPARE(m_watch->seen()[0].caption, ProgramTitle);
    QCOMPARE(list->text(), before);
    checkNothingWaits();
    m_watch->clear();
}

void TestImport::calledOff_data()
{
    QTest::addColumn<CallOff>("how");
    QTest::newRow("取消") << CallOff::CancelButton;
    QTest::newRow("Esc, typing in the participant box") << CallOff::EscInList;
    QTest::newRow("Esc, typing in the prize selector") << CallOff::EscInPrizeSelector;
    QTest::newRow("Esc once the file is read, before its lines are shown")
        << CallOff::EscAfterTheRead;
}

void TestImport::calledOff()
{
    QFETCH(CallOff, how);
    plat::ListMemo *list = m_form->participantList();
    list->setText(QStringLiteral("张三\r\n李四\r\n\r\n王五"));
    const QStringList before = linesOf(*list);
    QSignalSpy ended(m_form.get(), &MainWindow::importFinished);

    if (how == CallOff::EscAfterTheRead) {
        // Read in no time; the window's thread takes no event until Esc.
        const QString small = m_dir.filePath(QStringLiteral("small.txt"));
        QFile file(small);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("赵六\r\n钱七\r\n");
        file.close();
        m_form->openDialog()->setFileName(small);
        m_form->importChosenFile();
        QThread::msleep(300);
        QTest::keyClick(m_form.get(), Qt::Key_Escape);
    } else {
        import(slowFile());
        QTRY_VERIFY_WITH_TIMEOUT(m_form->importProgress()->isVisible(), scaled(5000));
        QVERIFY(m_form->isImporting());
        switch (how) {
        case CallOff::CancelButton:
            QTest::mouseClick(m_form->importCancelButton(), Qt::LeftButton);
            break;
        case CallOff::EscInList:
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Escape);
            break;
        default:
            m_form->prizeSelector()->setFocus();
            QTRY_VERIFY(m_form->prizeSelector()->hasFocus());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            break;
        }
    }

    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, scaled(120000));
    QCOMPARE(m_watch->texts(), QStringList());
    QCOMPARE(linesOf(*list), before);
    QCOMPARE(linesOf(m_form->publishedParticipants()), before);
    checkNothingWaits();
}

void TestImport::drawGoesOn_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::newRow("manual draw") << false;
    QTest::newRow("automatic run") << true;
}

void TestImport::drawGoesOn()
{
    QFETCH(bool, automatic);
    plat::ListMemo *list = m_form->participantList();
    const QStringList before = linesOf(*list);
    m_form->prizeSelector()->setCurrentIndex(0);
    if (automatic) {
        m_form->automaticBox()->setChecked(true);
        m_form->quotaField()->setText(QStringLiteral("2"));
        // Ticks come through the hook; no real one comes in between.
        m_form->intervalField()->setText(QStringLiteral("1000"));
    }
    QTest::mouseClick(m_form->startButton(), Qt::LeftButton);
    QVERIFY(m_form->session().isRolling());

    import(slowFile());
    QVERIFY(m_form->isImporting());
    // A draw rolling can still be stopped: the button stays.
    QVERIFY(m_form->startButton()->isEnabled());
    const auto rollsOn = [this] {
        const int from = m_form->rollingList()->count();
        return QTest::qWaitFor([&] { return m_form->rollingList()->count() >= from + 20; },
                               scaled(10000));
    };
    QVERIFY(rollsOn());
    QVERIFY(m_form->isImporting());

    if (automatic) {
        m_form->drawTimer()->triggerTick(); // a winner, and the next draw
        QVERIFY(m_form->session().isRolling());
        QVERIFY(m_form->startButton()->isEnabled());
        QVERIFY(rollsOn());
        m_form->drawTimer()->triggerTick(); // the second winner ends the run
        QCOMPARE(m_watch->texts(), QStringList{MsgDone});
        m_watch->clear();
    } else {
        QCOMPARE(m_form->startButton()->text(), StopCaption);
        QTest::mouseClick(m_form->startButton(), Qt::LeftButton);
    }
    QVERIFY(!m_form->session().isRolling());
    QVERIFY(m_form->isImporting());
    // The run over, the button starts nothing until the list is there.
    QVERIFY(!m_form->startButton()->isEnabled());
    const QStringList winners = linesOf(*m_form->resultsBox());
    QCOMPARE(winners.size(), automatic ? 2 : 1);
    QStringList left = before;
    for (const QString &winner : winners)
        left.removeAll(winner);
    QCOMPARE(linesOf(*list), left);

    QSignalSpy ended(m_form.get(), &MainWindow::importFinished);
    QTest::keyClick(m_form.get(), Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, scaled(120000));
    QCOMPARE(linesOf(*list), left);
    checkNothingWaits();
}

void TestImport::windowClosedMidImport_data()
{
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("退出, and the window destroyed at once") << true;
    QTest::newRow("closed by the system, the program going on") << false;
}

void TestImport::windowClosedMidImport()
{
    QFETCH(bool, destroyed);
    const QString before = m_form->participantList()->text();
    import(slowFile());
    QTRY_VERIFY_WITH_TIMEOUT(m_form->importProgress()->isVisible(), scaled(5000));
    QVERIFY(m_form->isImporting());

    if (destroyed) {
        QTest::mouseClick(m_form->exitButton(), Qt::LeftButton);
        QVERIFY(!m_form->isVisible());
        // Its reading thread is called off and ends; what it may have posted
        // goes with the window.
        m_form.reset();
        QTest::qWait(50);
    } else {
        QSignalSpy ended(m_form.get(), &MainWindow::importFinished);
        m_form->close();
        QVERIFY(!m_form->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, scaled(120000));
        QVERIFY(!m_form->isImporting());
        QCOMPARE(m_form->participantList()->text(), before);
    }
    QCOMPARE(m_watch->texts(), QStringList());
}

void TestImport::hostileCalledOff_data()
{
    QTest::addColumn<bool>("exit");
    QTest::newRow("Esc") << false;
    QTest::newRow("退出") << true;
}

// A hostile workbook's read ends within a tenth of a second of 取消 or
// 退出: the list is given back, or the window goes and its thread with it.
// Before, the parse of a number format of 400,000 commas ran on for minutes
// after the read's last check, so Esc left the participant box read-only
// and 退出 waited for the thread. Now the format is refused before.
void TestImport::hostileCalledOff()
{
    QFETCH(bool, exit);
    plat::ListMemo *list = m_form->participantList();
    list->setText(QStringLiteral("张三\r\n李四"));
    const QStringList before = linesOf(*list);
    QSignalSpy ended(m_form.get(), &MainWindow::importFinished);

    const QString path = QStringLiteral(RAFFLE_WORKBOOKS_DIR "/format-commas.xlsx");
    m_form->openDialog()->setFileName(path);
    m_form->importChosenFile();
    // Its parts are read by now, and its styles in hand.
    QTest::qWait(300);
    QElapsedTimer called;
    called.start();
    if (exit) {
        QTest::mouseClick(m_form->exitButton(), Qt::LeftButton);
        m_form.reset();
        QVERIFY2(called.elapsed() <= scaled(100), qPrintable(QString::number(called.elapsed())));
        return;
    }
    QTest::keyClick(m_form.get(), Qt::Key_Escape);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, scaled(100));
    QCOMPARE(linesOf(*list), before);
    checkNothingWaits();
    // Refused with its cause before Esc could call it off.
    QCOMPARE(m_watch->texts(),
             QStringList{QStringLiteral("Cannot open file \"%1\". The workbook is damaged: a "
                                        "number format in xl/styles.xml is 400001 characters "
                                        "long; Excel's are at most 255.")
                             .arg(QDir::toNativeSeparators(path))});
}

void TestImport::focusComesBack()
{
    // The operator's keys go to the start button, as after a draw; an import
    // started by its shortcut disables the button, and Qt hands the focus
    // on. Once the list is in, the next Space must start a draw again.
    const QString path = m_dir.filePath(QStringLiteral("short.txt"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("甲\r\n乙\r\n丙\r\n");
    }
    QPushButton *start = m_form->startButton();
    start->setFocus();
    QVERIFY(start->hasFocus());
    QSignalSpy ended(m_form.get(), &MainWindow::importFinished);
    // Another window holds the keyboard as the read starts, as the open
    // dialog does: the start button keeps only the window's focus.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QVERIFY(!start->hasFocus());
    QCOMPARE(m_form->focusWidget(), start);
    m_form->openDialog()->setFileName(path);
    m_form->importChosenFile();
    // The outcome comes by a queued call: until the events are run, the
    // read is under way.
    QVERIFY(m_form->isImporting());
    QVERIFY(!start->isEnabled());
    QVERIFY(m_form->focusWidget() != start);
    other.hide();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, scaled(10000));
    QCOMPARE(m_form->participantList()->count(), 3);
    QVERIFY(start->hasFocus());

    // Moved by the operator during the import, the focus stays where it was put.
    start->setFocus();
    m_form->openDialog()->setFileName(path);
    m_form->importChosenFile();
    m_form->prizeSelector()->setFocus();
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, scaled(10000));
    QVERIFY(m_form->prizeSelector()->hasFocus());
}

QTEST_MAIN(TestImport)
#include "tst_import.moc"
