// The draw journal: what a run of the window leaves in it, read back and
// parsed as an organiser would, and that the draws go on when it cannot be
// written.

#include "journal/journal.h"
#include "journal/lastevent.h"
#include "journal/verify.h"
#include "platform/core/rules/intervaltimer.h"
#include "platform/widgets/dialogs.h"
#include "tests/modalwatch.h"
#include "ui/mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <QLabel>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#ifndef Q_OS_WIN
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

using journal::DrawJournal;

namespace {

#ifndef Q_OS_WIN
// Every folder or file this process syncs, by its path: fsync() below takes
// the C library's place for the whole test program.
std::mutex syncedLock;
QStringList synced;

} // namespace

extern "C" int fsync(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target);
    if (n > 0) {
        std::lock_guard lock(syncedLock);
        synced << QFile::decodeName(QByteArray(target, int(n)));
    }
    using Fsync = int (*)(int);
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    return real ? real(fd) : 0;
}

namespace {

QStringList syncedSoFar()
{
    std::lock_guard lock(syncedLock);
    return synced;
}
#endif

const QString MsgDone = QStringLiteral("抽奖完成！");

QList<QJsonObject> eventsIn(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QJsonObject> events;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            qFatal("not a JSON object: %s", line.constData());
        events << doc.object();
    }
    return events;
}

QStringList namesOf(const QList<QJsonObject> &events)
{
    QStringList names;
    for (const QJsonObject &e : events)
        names << e[QStringLiteral("event")].toString();
    return names;
}

// What `raffle --verify` says of a journal: empty when it checks out. The
// built program where there is one to run, else the same check in process.
QString verifyFault(const QString &path)
{
#ifdef RAFFLE_PROGRAM
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(RAFFLE_PROGRAM), {QStringLiteral("--verify"), path});
    if (!program.waitForFinished(30000))
        return QStringLiteral("--verify did not end");
    if (program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0)
        return {};
    return QStringLiteral("exit %1: %2")
        .arg(program.exitCode())
        .arg(QString::fromUtf8(program.readAllStandardError()));
#else
    const journal::Verdict verdict = journal::verifyJournal(path);
    return verdict.code == journal::Verdict::Sound ? QString() : verdict.fault;
#endif
}

QString sha256Of(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

#ifndef Q_OS_WIN
// Standard error, captured into a file while the object lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_saved = ::dup(2);
        m_file.open();
        ::dup2(m_file.handle(), 2);
    }
    ~StderrCapture() { restore(); }
    QString text()
    {
        restore();
        m_file.seek(0);
        return QString::fromLocal8Bit(m_file.readAll());
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        m_saved = -1;
    }
    int m_saved = -1;
    QTemporaryFile m_file;
};

// A small file system of its own at `where`, in a mount namespace that only
// this test's thread sees; unmounted when the object goes. Empty `failure`
// when it was made.
class SmallDisk
{
public:
    SmallDisk(const QString &where, bool readOnly) : m_where(QFile::encodeName(where))
    {
        const auto cannot = [this](const char *what) {
            failure = QStringLiteral("cannot make the disk here: %1 failed (%2)")
                          .arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
        };
        if (::unshare(CLONE_NEWNS) != 0) {
            cannot("unshare(CLONE_NEWNS)");
            return;
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            cannot("making the mounts private");
            return;
        }
        if (::mount("tmpfs", m_where.constData(), "tmpfs", readOnly ? MS_RDONLY : 0, "size=64k") != 0) {
            cannot("mounting a tmpfs");
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_where.constData(), MNT_DETACH);
    }
    // Takes every free block.
    void fill() const
    {
        const int filler = ::open((m_where + "/filler").constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(filler >= 0);
        const QByteArray block(4096, 'f');
        while (::write(filler, block.constData(), block.size()) > 0) {
        }
        ::close(filler);
    }
    void free() const { QCOMPARE(::unlink((m_where + "/filler").constData()), 0); }

    QString failure;

private:
    QByteArray m_where;
    bool m_mounted = false;
};

#else
// The full and read-only disks below are small file systems that Linux
// mounts in a private namespace; Windows has nothing like them for a test.
class SmallDisk
{
public:
    SmallDisk(const QString &, bool)
        : failure(QStringLiteral("no small file system of the test's own on Windows"))
    {
    }
    void fill() const {}
    void free() const {}
    QString failure;
};

class StderrCapture
{
public:
    QString text() { return {}; }
};
#endif

} // namespace

class TestJournal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void timeStamps_data();
    void timeStamps();
    void newFileEachRun();
    void winnerNotHeldUpByHash();
    void manualDraw();
    void automaticRunOfThree();
    void winnerTextExact();
    void importClearAndSave();
    void importEncodingAsRead_data();
    void importEncodingAsRead();
    void importNamesTheSheet();
    void drawsGoOnWithoutJournal_data();
    void drawsGoOnWithoutJournal();
    void freedDiskResumesOnNewFile();
    void writeFailureKeepsOneJournal();
    void everyNewFolderSynced();
    void resultsEditsReadBack();
    void restoreAtStart();
    void restoreSaysWhatIsLost();
    void lateArrivalTypedDuringDraw();
    void restoreKeepsIntervalAsTyped();
    void unfinishedRunGoesOnAfterRestore();

private:
    // As the program starts on `folder`: the last event read, a new journal,
    // a window, and the question answered with 恢复. Whether it restored.
    bool startAndRestore(const QString &folder, std::unique_ptr<DrawJournal> &journal)
    {
        const auto last = journal::readLastEvent(folder, QString());
        journal = std::make_unique<DrawJournal>(folder);
        journal->programStarted(QStringLiteral("1.2.3"));
        openWindow(journal.get());
        watch->clear();
        watch->onBox = [](QMessageBox *box) {
            for (QAbstractButton *button : box->buttons())
                if (button->text() == QStringLiteral("恢复"))
                    button->click();
        };
        const bool restored = last && form->offerRestore(*last);
        watch->onBox = {};
        return restored;
    }
    // A run of the program on a new journal in `folder`: the window opens,
    // the operator does `act`, and the run ends as if killed, nothing saved.
    // Returns its journal.
    QString killedRun(const QString &folder, const std::function<void()> &act)
    {
        DrawJournal journal(folder);
        journal.programStarted(QStringLiteral("1.2.3"));
        openWindow(&journal);
        act();
        journal.flush();
        form.reset();
        return journal.path();
    }
    void openWindow(DrawJournal *journal)
    {
        form = std::make_unique<MainWindow>();
        form->setJournal(journal);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }
    void choosePrize(const QString &prize) { form->prizeSelector()->setEditText(prize); }
    void press() { QTest::mouseClick(form->startButton(), Qt::LeftButton); }
    bool picksArrive()
    {
        const int base = form->rollingList()->count();
        return QTest::qWaitFor([&] { return form->rollingList()->count() >= base + 3; }, 5000);
    }
    void manualDrawOnce()
    {
        press();
        QVERIFY(picksArrive());
        press();
        QCOMPARE(form->startButton()->text(), QStringLiteral("开始抽奖"));
    }
    QString lastResult() const { return form->resultsBox()->line(form->resultsBox()->count() - 1); }

    QTemporaryDir dir;
    std::unique_ptr<ModalWatch> watch;
    std::unique_ptr<MainWindow> form;
};

void TestJournal::initTestCase()
{
    QVERIFY(dir.isValid());
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setQuitOnLastWindowClosed(false);
    plat::setProgramTitle(QStringLiteral("抽奖平台"));
}

void TestJournal::init()
{
    watch = std::make_unique<ModalWatch>();
}

void TestJournal::cleanup()
{
    form.reset();
    watch.reset();
}

void TestJournal::timeStamps_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("stamp");

    const QDate day(2026, 12, 16);
    QTest::newRow("Beijing") << QDateTime(day, QTime(20, 15, 3, 42), QTimeZone(8 * 3600))
                             << QStringLiteral("2026-12-16T20:15:03.042+08:00");
    QTest::newRow("UTC is an offset too") << QDateTime(day, QTime(0, 0), QTimeZone(0))
                                          << QStringLiteral("2026-12-16T00:00:00.000+00:00");
    QTest::newRow("west, with minutes") << QDateTime(day, QTime(9, 5, 7, 999), QTimeZone(-(3 * 3600 + 1800)))
                                        << QStringLiteral("2026-12-16T09:05:07.999-03:30");
}

void TestJournal::timeStamps()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, stamp);
    QCOMPARE(DrawJournal::timeStamp(when), stamp);
}

void TestJournal::newFileEachRun()
{
    const QString folder = dir.filePath(QStringLiteral("runs/journal"));
    const QDateTime start(QDate(2026, 12, 16), QTime(20, 15, 3));
    QString first;
    {
        DrawJournal journal(folder, start);
        first = journal.path();
        journal.programStarted(QStringLiteral("1.2.3"));
    }
    QCOMPARE(first, QDir(folder).filePath(QStringLiteral("2026-12-16T20-15-03.jsonl")));
    const QByteArray before = [&] {
        QFile f(first);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    // Started in the same second: a file of its own, the first untouched.
    DrawJournal second(folder, start);
    second.programStarted(QStringLiteral("1.2.3"));
    second.flush();
    QCOMPARE(second.path(), QDir(folder).filePath(QStringLiteral("2026-12-16T20-15-03-2.jsonl")));
    QFile f(first);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    QCOMPARE(namesOf(eventsIn(first)), QStringList{QStringLiteral("program_start")});
    QCOMPARE(eventsIn(first)[0][QStringLiteral("version")].toString(), QStringLiteral("1.2.3"));
}

void TestJournal::winnerNotHeldUpByHash()
{
    // An automatic run queues a winner and, at once, the next draw's start,
    // whose hash of a long list takes a while. The winner goes to disk first.
    DrawJournal journal(dir.filePath(QStringLiteral("order")));
    QSemaphore firstHash, secondHash;
    const auto waitFor = [](QSemaphore &gate) {
        return [&gate](QCryptographicHash &hash) {
            gate.acquire();
            hash.addData("x");
        };
    };
    // The writer is kept busy on a first hash, so that the winner and the
    // next start are taken up together.
    journal.drawStarted(true, QStringLiteral("一等奖"), QStringLiteral("2"), 1000, 2,
                        waitFor(firstHash), QStringLiteral("1"), 0);
    journal.winner(QStringLiteral("张三"), 0, 2);
    journal.drawStarted(true, QStringLiteral("一等奖"), QStringLiteral("2"), 1000, 1,
                        waitFor(secondHash), QStringLiteral("1"), 1);
    firstHash.release();

    const bool onDisk = QTest::qWaitFor(
        [&] { return namesOf(eventsIn(journal.path())).contains(QStringLiteral("winner")); }, 5000);
    secondHash.release();
    journal.flush();
    QVERIFY(onDisk);
    QCOMPARE(namesOf(eventsIn(journal.path())),
             (QStringList{QStringLiteral("draw_start"), QStringLiteral("winner"), QStringLiteral("draw_start")}));
}

void TestJournal::manualDraw()
{
    DrawJournal journal(dir.filePath(QStringLiteral("manual")));
    openWindow(&journal);
    choosePrize(QStringLiteral("一等奖"));
    const QString list = form->participantList()->text();
    const int participants = form->participantList()->count();

    manualDrawOnce();
    journal.flush();

    const QList<QJsonObject> events = eventsIn(journal.path());
    QCOMPARE(namesOf(events), (QStringList{QStringLiteral("draw_start"), QStringLiteral("winner"),
                                           QStringLiteral("run_end")}));
    const QRegularExpression stamp(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)"));
    for (const QJsonObject &e : events)
        QVERIFY2(stamp.match(e[QStringLiteral("time")].toString()).hasMatch(),
                 qPrintable(e[QStringLiteral("time")].toString()));

    const QJsonObject &start = events[0];
    QCOMPARE(start[QStringLiteral("mode")].toString(), QStringLiteral("manual"));
    QCOMPARE(start[QStringLiteral("prize")].toString(), QStringLiteral("一等奖"));
    QCOMPARE(start[QStringLiteral("quota")].toString(), QStringLiteral("1"));
    QCOMPARE(start[QStringLiteral("interval_ms")].toInteger(), 20000);
    QCOMPARE(start[QStringLiteral("participants")].toInt(), participants);
    QCOMPARE(start[QStringLiteral("sha256")].toString(), sha256Of(list));

    const QJsonObject &winner = events[1];
    QCOMPARE(winner[QStringLiteral("text")].toString(), lastResult());
    QVERIFY(form->session().lastWinner());
    QCOMPARE(winner[QStringLiteral("index")].toInt(), form->session().lastWinner()->index);
    QCOMPARE(winner[QStringLiteral("participants")].toInt(), participants);
    QCOMPARE(events[2][QStringLiteral("reason")].toString(), QStringLiteral("stopped"));
}

void TestJournal::automaticRunOfThree()
{
    DrawJournal journal(dir.filePath(QStringLiteral("automatic")));
    openWindow(&journal);
    form->participantList()->setText(QStringLiteral("张三\n李四\n王五\n赵六\n钱七"));
    choosePrize(QStringLiteral("二等奖"));
    form->quotaField()->setText(QStringLiteral("3"));
    form->intervalField()->setText(QStringLiteral("600")); // no real tick comes in between
    form->automaticBox()->setChecked(true);
    QStringList lists{form->participantList()->text()};

    press();
    for (int k = 0; k < 3; ++k) {
        QVERIFY(picksArrive());
        form->drawTimer()->triggerTick();
        lists << form->participantList()->text();
    }
    QCOMPARE(watch->texts(), QStringList{MsgDone});
    journal.flush();

    const QList<QJsonObject> events = eventsIn(journal.path());
    QCOMPARE(namesOf(events),
             (QStringList{QStringLiteral("draw_start"), QStringLiteral("winner"), QStringLiteral("draw_start"),
                          QStringLiteral("winner"), QStringLiteral("draw_start"), QStringLiteral("winner"),
                          QStringLiteral("run_end")}));
    const QStringList results = [&] {
        QStringList r;
        for (int i = form->resultsBox()->count() - 3; i < form->resultsBox()->count(); ++i)
            r << form->resultsBox()->line(i);
        return r;
    }();
    for (int k = 0; k < 3; ++k) {
        const QJsonObject &start = events[2 * k];
        QCOMPARE(start[QStringLiteral("mode")].toString(), QStringLiteral("automatic"));
        QCOMPARE(start[QStringLiteral("prize")].toString(), QStringLiteral("二等奖"));
        QCOMPARE(start[QStringLiteral("quota")].toString(), QStringLiteral("3"));
        QCOMPARE(start[QStringLiteral("interval_ms")].toInteger(), 600000);
        QCOMPARE(start[QStringLiteral("participants")].toInt(), 5 - k);
        QCOMPARE(start[QStringLiteral("sha256")].toString(), sha256Of(lists[k]));
        const QJsonObject &winner = events[2 * k + 1];
        QCOMPARE(winner[QStringLiteral("text")].toString(), results[k]);
        QCOMPARE(winner[QStringLiteral("participants")].toInt(), 5 - k);
    }
    QCOMPARE(events[6][QStringLiteral("reason")].toString(), QStringLiteral("quota_reached"));
}

void TestJournal::winnerTextExact()
{
    DrawJournal journal(dir.filePath(QStringLiteral("exact")));
    openWindow(&journal);
    const QString awkward = QStringLiteral("\"张三\" \\ 李四\t王五 \\n 🎉");
    form->participantList()->setText(awkward);
    choosePrize(QStringLiteral("一等奖"));

    manualDrawOnce();
    QCOMPARE(lastResult(), awkward);
    journal.flush();

    const QList<QJsonObject> events = eventsIn(journal.path());
    QCOMPARE(events.size(), 3);
    QCOMPARE(events[1][QStringLiteral("text")].toString().toUtf8(), awkward.toUtf8());
}

void TestJournal::importClearAndSave()
{
    DrawJournal journal(dir.filePath(QStringLiteral("lists")));
    openWindow(&journal);
    // Through the handlers themselves: the dialogs are the lists' tests' part.
    const QString list = dir.filePath(QStringLiteral("名单.txt"));
    {
        QFile f(list);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("张三\r\n李四\r\n王五\r\n").toUtf8());
    }
    form->openDialog()->setFileName(list);
    form->importChosenFile();
    QTRY_VERIFY(!form->isImporting());
    form->clearButton()->click();
    // A save the file system refuses, answered in the real dialog.
    const QString bad = dir.filePath(QStringLiteral("没有的文件夹/结果.txt"));
    QTimer answer;
    answer.setInterval(5);
    connect(&answer, &QTimer::timeout, this, [&] {
        if (QApplication::activeModalWidget() != form->saveDialog())
            return;
        answer.stop();
        auto *name = form->saveDialog()->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(bad);
        QTest::keyClick(name, Qt::Key_Return);
    });
    answer.start();
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    QCOMPARE(watch->seen().size(), 1);
    QCOMPARE(watch->seen()[0].icon, QMessageBox::Critical);
    journal.flush();

    const QList<QJsonObject> events = eventsIn(journal.path());
    QCOMPARE(namesOf(events), (QStringList{QStringLiteral("import"), QStringLiteral("clear"),
                                           QStringLiteral("save")}));
    QCOMPARE(events[0][QStringLiteral("path")].toString(), list);
    QCOMPARE(events[0][QStringLiteral("entries")].toInt(), 3);
    QCOMPARE(events[0][QStringLiteral("encoding")].toString(), QStringLiteral("UTF-8"));
    QVERIFY(!events[0].contains(QStringLiteral("sheet"))); // a text file has none
    QCOMPARE(events[2][QStringLiteral("path")].toString(), bad);
    QCOMPARE(events[2][QStringLiteral("ok")].toBool(), false);
    QVERIFY(events[2][QStringLiteral("error")].toString().startsWith(QStringLiteral("Cannot create file")));
}

void TestJournal::importEncodingAsRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<int>("boxes");

    // 石伟 and 平强 in code page 936, which is valid UTF-8 too.
    QTest::newRow("code page 936 that is valid UTF-8")
        << QByteArray("\xCA\xAF\xCE\xB0 13800138000\r\n\xC6\xBD\xC7\xBF 13912345678\r\n")
        << QStringLiteral("GB18030") << 0;
    // UTF-8 with one name typed in Latin-1: still UTF-8, and said so.
    QTest::newRow("UTF-8 with a Latin-1 byte")
        << QStringLiteral("张三\r\n李四\r\n").toUtf8() + QByteArray("Jos\xE9\r\n") << QStringLiteral("UTF-8")
        << 1;
}

void TestJournal::importEncodingAsRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, encoding);
    QFETCH(int, boxes);

    DrawJournal journal(dir.filePath(QStringLiteral("encoding-%1").arg(QString::fromUtf8(QTest::currentDataTag()))));
    openWindow(&journal);
    const QString list = dir.filePath(QStringLiteral("merged.txt"));
    {
        QFile f(list);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    form->openDialog()->setFileName(list);
    form->importChosenFile();
    QTRY_VERIFY(!form->isImporting());
    QCOMPARE(watch->seen().size(), boxes);
    journal.flush();

    const QList<QJsonObject> events = eventsIn(journal.path());
    QCOMPARE(namesOf(events), QStringList{QStringLiteral("import")});
    QCOMPARE(events[0][QStringLiteral("encoding")].toString(), encoding);
}

void TestJournal::importNamesTheSheet()
{
    DrawJournal journal(dir.filePath(QStringLiteral("sheet")));
    openWindow(&journal);
    // Saved by openpyxl: last year's list on the first sheet, open on the
    // second, "名单".
    const QString workbook = QStringLiteral(FIXTURES "/open-on-second-sheet.xlsx");
    form->openDialog()->setFileName(workbook);
    form->importChosenFile();
    QTRY_VERIFY(!form->isImporting());
    QCOMPARE(form->participantList()->text(), QStringLiteral("张三\r\n李四"));
    journal.flush();

    const QList<QJsonObject> events = eventsIn(journal.path());
    QCOMPARE(namesOf(events), QStringList{QStringLiteral("import")});
    QCOMPARE(events[0][QStringLiteral("encoding")].toString(), QStringLiteral("xlsx"));
    QCOMPARE(events[0][QStringLiteral("entries")].toInt(), 2);
    QCOMPARE(events[0][QStringLiteral("sheet")].toString(), QStringLiteral("名单"));
}

void TestJournal::drawsGoOnWithoutJournal_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("read-only folder") << true;
    QTest::newRow("full disk") << false;
}

void TestJournal::drawsGoOnWithoutJournal()
{
    QFETCH(bool, readOnly);

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const SmallDisk disk(scratch.path(), readOnly);
    if (!disk.failure.isEmpty())
        QSKIP(qPrintable(disk.failure));
    const QString folder = readOnly ? scratch.path() : scratch.filePath(QStringLiteral("journal"));

    StderrCapture err;
    auto journal = std::make_unique<DrawJournal>(folder);
    openWindow(journal.get());
    // A folder that cannot take a file is known at once.
    QTRY_COMPARE(form->journalSign()->isVisible(), readOnly);
    if (!readOnly)
        disk.fill();
    choosePrize(QStringLiteral("一等奖"));
    const int before = form->participantList()->count();
    for (int k = 0; k < 3; ++k)
        manualDrawOnce();
    QCOMPARE(form->participantList()->count(), before - 3);
    QCOMPARE(form->resultsBox()->count(), 3);
    QCOMPARE(watch->texts(), QStringList());
    journal->flush();
    // On screen, in the status bar, without a box to close.
    QTRY_VERIFY(form->journalSign()->isVisible());
    QVERIFY(form->journalSign()->text().contains(QStringLiteral("抽奖记录")));
    QVERIFY(form->statusBar()->geometry().contains(
        form->journalSign()->mapTo(form.get(), form->journalSign()->rect().center())));
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    form.reset();
    journal.reset();

    const QString said = err.text();
    QCOMPARE(said.count(QStringLiteral("raffle: the draw journal is off: ")), 1);
    QVERIFY2(said.contains(readOnly ? QStringLiteral("Read-only file system")
                                    : QStringLiteral("No space left on device")),
             qPrintable(said));
    // Retries leave no empty files behind.
    if (!readOnly)
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList());
}

void TestJournal::freedDiskResumesOnNewFile()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const SmallDisk disk(scratch.path(), false);
    if (!disk.failure.isEmpty())
        QSKIP(qPrintable(disk.failure));
    const QString folder = scratch.filePath(QStringLiteral("journal"));

    StderrCapture err;
    auto journal = std::make_unique<DrawJournal>(folder);
    openWindow(journal.get());
    journal->programStarted(QStringLiteral("1.2.3"));
    journal->flush();
    const QString first = journal->path();
    QCOMPARE(namesOf(eventsIn(first)), QStringList{QStringLiteral("program_start")});

    // A prize name longer than the room left in the file's last block: the
    // draw's start cannot be written.
    disk.fill();
    const QString longPrize = QStringLiteral("特等奖").repeated(3000);
    choosePrize(longPrize);
    manualDrawOnce();
    journal->flush();
    QTRY_VERIFY(form->journalSign()->isVisible());
    const QString lost = lastResult();

    disk.free();
    choosePrize(QStringLiteral("一等奖"));
    manualDrawOnce();
    journal->flush();
    QTRY_VERIFY(form->journalSign()->isHidden());
    const QString second = journal->path();
    QVERIFY(second != first);
    QCOMPARE(QFileInfo(second).absolutePath(), QFileInfo(first).absolutePath());

    // The old file keeps its whole lines only; the new one, naming the one
    // it continues, holds the draw the full disk refused, then the next.
    QCOMPARE(namesOf(eventsIn(first)), QStringList{QStringLiteral("program_start")});
    const QList<QJsonObject> events = eventsIn(second);
    QCOMPARE(namesOf(events), (QStringList{QStringLiteral("continued"),
                                           QStringLiteral("draw_start"), QStringLiteral("winner"),
                                           QStringLiteral("run_end"), QStringLiteral("draw_start"),
                                           QStringLiteral("winner"), QStringLiteral("run_end")}));
    QCOMPARE(events[0][QStringLiteral("from")].toString(), QFileInfo(first).fileName());
    QCOMPARE(events[1][QStringLiteral("prize")].toString(), longPrize);
    QCOMPARE(events[2][QStringLiteral("text")].toString(), lost);
    QCOMPARE(events[4][QStringLiteral("prize")].toString(), QStringLiteral("一等奖"));
    QCOMPARE(events[5][QStringLiteral("text")].toString(), lastResult());
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
    form.reset();
    journal.reset();

    const QString said = err.text();
    QCOMPARE(said.count(QStringLiteral("raffle: the draw journal is off: ")), 1);
    QCOMPARE(said.count(QStringLiteral("raffle: the draw journal is on again: ") + second), 1);
}

void TestJournal::everyNewFolderSynced()
{
#ifdef Q_OS_WIN
    QSKIP("NTFS writes a new folder's entry to its own log; Windows has no folder sync to check");
#else
    // On a first run none of the folders exist yet.
    const QString base = dir.filePath(QStringLiteral("first-run"));
    const QString folder = base + QStringLiteral("/share/raffle/journal");
    const int before = syncedSoFar().size();
    DrawJournal journal(folder);
    QVERIFY(!journal.path().isEmpty());
    const QStringList done = syncedSoFar().mid(before);
    // Each new folder's entry is synced in the folder above it, the last
    // one's entry for the file in it.
    for (const QString &path : {dir.path(), base, base + QStringLiteral("/share"),
                                base + QStringLiteral("/share/raffle"), folder})
        QVERIFY2(done.contains(QFileInfo(path).canonicalFilePath()), qPrintable(path + u' ' + done.join(u' ')));
#endif
}

void TestJournal::resultsEditsReadBack()
{
    // Every way the window changes the results, journaled and read back as
    // the results box shows them.
    const QString folder = dir.filePath(QStringLiteral("edits"));
    DrawJournal journal(folder);
    openWindow(&journal);
    QComboBox *prizes = form->prizeSelector();
    prizes->setFocus();
    QTest::keyClick(prizes, Qt::Key_Down); // chosen from the list, as an operator steps to it
    manualDrawOnce();
    prizes->setEditText(QStringLiteral("特别奖"));
    QTest::keyClick(prizes, Qt::Key_Return); // typed, then Enter
    manualDrawOnce();
    manualDrawOnce();
    QTest::mouseClick(form->deleteLineButton(), Qt::LeftButton);
    journal.flush();

    QCOMPARE(namesOf(eventsIn(journal.path())),
             (QStringList{QStringLiteral("prize"), QStringLiteral("draw_start"), QStringLiteral("winner"),
                          QStringLiteral("run_end"), QStringLiteral("prize"), QStringLiteral("draw_start"),
                          QStringLiteral("winner"), QStringLiteral("run_end"), QStringLiteral("draw_start"),
                          QStringLiteral("winner"), QStringLiteral("run_end"), QStringLiteral("line_deleted")}));
    const journal::LastEvent last = journal::replayJournal(journal.path());
    QStringList shown;
    for (int i = 0; i < form->resultsBox()->count(); ++i)
        shown << form->resultsBox()->line(i);
    QStringList restored;
    for (const journal::ResultLine &r : last.results)
        restored << r.text;
    QCOMPARE(restored, shown);
    QCOMPARE(restored.size(), 4);
    QCOMPARE(restored[2], QStringLiteral("特别奖"));
    QCOMPARE(last.winners, 2);
    // The deleted winner stays off the list, as in the window.
    QCOMPARE(last.participants->count(), form->participantList()->count());
}

namespace {

// The window's state that a restore must bring back.
struct Shown
{
    QStringList results;
    QString participants;
    QString prize;
    QString quota;
    QString interval;
    bool automatic = false;
    friend bool operator==(const Shown &, const Shown &) = default;
};

Shown shownBy(const MainWindow &window)
{
    Shown s;
    for (int i = 0; i < window.resultsBox()->count(); ++i)
        s.results << window.resultsBox()->line(i);
    s.participants = window.participantList()->text();
    s.prize = window.prizeSelector()->currentText();
    s.quota = window.quotaField()->text();
    s.interval = window.intervalField()->text();
    s.automatic = window.automaticBox()->isChecked();
    return s;
}

// Answers the restore question with the button captioned `answer`.
void answerWith(ModalWatch &watch, const QString &answer)
{
    watch.onBox = [answer](QMessageBox *box) {
        for (QAbstractButton *button : box->buttons())
            if (button->text() == answer)
                button->click();
    };
}

} // namespace

void TestJournal::restoreAtStart()
{
    // Each run starts as the program does: the folder's last event read,
    // then this run's journal made, then the window, then the question.
    const QString folder = dir.filePath(QStringLiteral("restore"));
    const auto startRun = [&](const QString &answer) {
        auto last = journal::readLastEvent(folder, QString());
        auto journal = std::make_unique<DrawJournal>(folder);
        openWindow(journal.get());
        watch->clear();
        answerWith(*watch, answer);
        const bool restored = last && form->offerRestore(*last);
        return std::make_pair(std::move(journal), restored);
    };

    Shown before;
    {
        auto [journal, restored] = startRun(QStringLiteral("恢复"));
        QVERIFY(!restored);
        QVERIFY(watch->seen().isEmpty()); // nothing to offer in a new folder
        form->prizeSelector()->setFocus();
        QTest::keyClick(form->prizeSelector(), Qt::Key_Down);
        manualDrawOnce();
        manualDrawOnce();
        form->prizeSelector()->setEditText(QStringLiteral("特别奖"));
        QTest::keyClick(form->prizeSelector(), Qt::Key_Return);
        form->quotaField()->setText(QStringLiteral("3"));
        form->intervalField()->setText(QStringLiteral("7"));
        manualDrawOnce();
        QTest::mouseClick(form->deleteLineButton(), Qt::LeftButton);
        const QString atLastDraw = form->participantList()->text();
        form->participantList()->append(QStringLiteral("王五")); // after the last draw: not kept
        before = shownBy(*form);
        before.participants = atLastDraw;
        QCOMPARE(before.results.size(), 4); // two prizes, two winners; the third deleted
        QVERIFY(!before.participants.contains(QStringLiteral("\r\n\r\n")));
        journal->flush();
        form.reset(); // as after 退出 or a crash: nothing saved
    }

    // Killed while the question is up: this run's journal has only the
    // program's start, and the event is still on offer.
    {
        const auto last = journal::readLastEvent(folder, QString());
        QVERIFY(last && last->unsaved);
        DrawJournal journal(folder);
        journal.programStarted(QStringLiteral("1.2.3"));
    }

    // Brought back as it stood, and what brought it back is journaled.
    QString restoredJournal;
    {
        auto [journal, restored] = startRun(QStringLiteral("恢复"));
        QVERIFY(restored);
        QCOMPARE(watch->seen().size(), 1);
        const SeenBox &box = watch->seen().first();
        QCOMPARE(box.icon, QMessageBox::Question);
        QVERIFY2(box.text.startsWith(QStringLiteral("上次抽奖的结果尚未保存：共2位中奖者，最后一位抽出于")),
                 qPrintable(box.text));
        QVERIFY2(!box.text.contains(QStringLiteral("无法恢复")), qPrintable(box.text));
        Shown after = shownBy(*form);
        QCOMPARE(after.results, before.results);
        QCOMPARE(after.participants, before.participants);
        QCOMPARE(after, before);
        journal->flush();
        restoredJournal = journal->path();
        form.reset(); // killed again before any new draw
    }

    // A restored event that ends as badly is offered again, from the new
    // journal alone.
    QVERIFY(QFile::remove(journal::journalsIn(folder).first()));
    {
        auto [journal, restored] = startRun(QStringLiteral("恢复"));
        QVERIFY(restored);
        QCOMPARE(shownBy(*form), before);
        journal->flush();
        restoredJournal = journal->path();
        form.reset();
    }
    const auto bytesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray offered = bytesOf(restoredJournal);
    QVERIFY(offered.contains("\"event\":\"restore\""));
    {
        auto [journal, restored] = startRun(QStringLiteral("不恢复"));
        QCOMPARE(watch->seen().size(), 1);
        QVERIFY(!restored);
        // 不恢复: a clean start, as without a journal.
        QVERIFY(form->resultsBox()->text().isEmpty());
        QVERIFY(form->participantList()->text() != before.participants);
        journal->flush();
        form.reset();
    }
    QCOMPARE(bytesOf(restoredJournal), offered); // the journal declined stays as it was

    // Declined once, not asked again.
    {
        auto [journal, restored] = startRun(QStringLiteral("恢复"));
        QVERIFY(!restored);
        QVERIFY(watch->seen().isEmpty());
        form.reset(); // before its journal
    }
}

void TestJournal::restoreSaysWhatIsLost()
{
    const QString folder = dir.filePath(QStringLiteral("restore-lost"));
    QStringList results;
    {
        DrawJournal journal(folder);
        openWindow(&journal);
        form->prizeSelector()->setFocus();
        QTest::keyClick(form->prizeSelector(), Qt::Key_Down);
        manualDrawOnce();
        for (int i = 0; i < form->resultsBox()->count(); ++i)
            results << form->resultsBox()->line(i);
        journal.flush();
        form.reset();
    }
    // The kept list is gone: the results come back, the list cannot.
    QDir lists(folder + QStringLiteral("/lists"));
    QVERIFY(lists.exists());
    QVERIFY(lists.removeRecursively());

    auto last = journal::readLastEvent(folder, QString());
    QVERIFY(last);
    DrawJournal journal(folder);
    openWindow(&journal);
    const QString sample = form->participantList()->text();
    answerWith(*watch, QStringLiteral("恢复"));
    QVERIFY(form->offerRestore(*last));
    QCOMPARE(watch->seen().size(), 1);
    QVERIFY2(watch->seen().first().text.contains(QStringLiteral("以下内容无法恢复")),
             qPrintable(watch->seen().first().text));
    QStringList shown;
    for (int i = 0; i < form->resultsBox()->count(); ++i)
        shown << form->resultsBox()->line(i);
    QCOMPARE(shown, results);
    QCOMPARE(form->participantList()->text(), sample);
}

void TestJournal::writeFailureKeepsOneJournal()
{
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const SmallDisk disk(scratch.path(), false);
    if (!disk.failure.isEmpty())
        QSKIP(qPrintable(disk.failure));
    const QString folder = scratch.filePath(QStringLiteral("journal"));

    // One winner, the disk full for the next draw, room again for a third,
    // then the program killed.
    Shown before;
    QString first, newest;
    {
        [[maybe_unused]] StderrCapture err; // the failures it says, kept off the test log
        auto journal = std::make_unique<DrawJournal>(folder);
        openWindow(journal.get());
        journal->programStarted(QStringLiteral("1.2.3"));
        form->prizeSelector()->setFocus();
        QTest::keyClick(form->prizeSelector(), Qt::Key_Down); // the first prize and its heading
        manualDrawOnce();
        journal->flush();
        first = journal->path();
        disk.fill();
        // Longer than the room left in the file's last block.
        choosePrize(QStringLiteral("特等奖").repeated(1000));
        manualDrawOnce();
        journal->flush();
        QTRY_VERIFY(form->journalSign()->isVisible());
        disk.free();
        choosePrize(QStringLiteral("二等奖"));
        manualDrawOnce();
        journal->flush();
        QTRY_VERIFY(form->journalSign()->isHidden());
        newest = journal->path();
        before = shownBy(*form);
        form.reset();
    }
    QVERIFY(newest != first);
    QCOMPARE(before.results.size(), 4);

    // Both pieces are one journal: all three winners, the heading, and the
    // pool less the three, though the last piece derives its lists from the
    // first's.
    const std::optional<journal::LastEvent> last = journal::readLastEvent(folder, QString());
    QVERIFY(last);
    QCOMPARE(last->path, newest);
    QVERIFY2(last->problems.isEmpty(), qPrintable(last->problems.join(u'\n')));
    QCOMPARE(last->winners, 3);
    DrawJournal journal(folder);
    journal.programStarted(QStringLiteral("1.2.3"));
    openWindow(&journal);
    answerWith(*watch, QStringLiteral("恢复"));
    QVERIFY(form->offerRestore(*last));
    QVERIFY2(watch->seen().first().text.contains(QStringLiteral("共3位中奖者")),
             qPrintable(watch->seen().first().text));
    QVERIFY2(!watch->seen().first().text.contains(QStringLiteral("无法恢复")),
             qPrintable(watch->seen().first().text));
    QCOMPARE(shownBy(*form).results, before.results);
    QCOMPARE(shownBy(*form).participants, before.participants);
    journal.flush();

    // The newest piece checks the whole chain; the first stands alone; the
    // restore checks against the journal it names.
    for (const QString &path : {first, newest, journal.path()}) {
        const journal::Verdict verdict = journal::verifyJournal(path);
        QVERIFY2(verdict.code == journal::Verdict::Sound,
                 qPrintable(path + u'\n' + verdict.report + verdict.fault));
    }
    QVERIFY(journal::verifyJournal(newest).report.contains(
        QStringLiteral("核对无误：3次抽奖，3位中奖者")));
}

void TestJournal::lateArrivalTypedDuringDraw()
{
    const QString folder = dir.filePath(QStringLiteral("late"));
    const QString late = QStringLiteral("迟到的钱七");
    const QString path = killedRun(folder, [&] {
        choosePrize(QStringLiteral("一等奖"));
        press();
        QVERIFY(picksArrive());
        // Typed over the whole list while the draw rolls: he alone is left,
        // so the draw's last pick is he.
        plat::ListMemo *memo = form->participantList();
        memo->setFocus();
        QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
        // Key by key, each with its character (QTest::keyClicks takes Latin-1 only).
        for (const QChar c : late) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(memo, &key);
        }
        QCOMPARE(memo->text(), late);
        QTRY_COMPARE(form->pickField()->text(), late);
        press();
        QCOMPARE(lastResult(), late);
    });
    if (QTest::currentTestFailed())
        return;
    const QList<QJsonObject> events = eventsIn(path);
    QCOMPARE(namesOf(events),
             (QStringList{QStringLiteral("program_start"), QStringLiteral("draw_start"),
                          QStringLiteral("list_edit"), QStringLiteral("winner"),
                          QStringLiteral("run_end")}));
    QCOMPARE(events[2][QStringLiteral("sha256")].toString(), sha256Of(late));
    QCOMPARE(events[3][QStringLiteral("index")].toInt(), 0);
    QCOMPARE(verifyFault(path), QString());

    // Restored: the live list less the winner, not the start's eight.
    std::unique_ptr<DrawJournal> journal;
    QVERIFY(startAndRestore(folder, journal));
    QCOMPARE(form->participantList()->text(), QString());
    QCOMPARE(lastResult(), late);
    journal->flush();
    QCOMPARE(verifyFault(journal->path()), QString());
}

void TestJournal::restoreKeepsIntervalAsTyped()
{
    // A manual draw at start: the field shows 10 while the timer runs the
    // design's 20 s.
    const QString folder = dir.filePath(QStringLiteral("interval"));
    const QString path = killedRun(folder, [&] {
        choosePrize(QStringLiteral("一等奖"));
        manualDrawOnce();
    });
    if (QTest::currentTestFailed())
        return;
    const QJsonObject start = eventsIn(path).at(1);
    QCOMPARE(start[QStringLiteral("interval")].toString(), QStringLiteral("10"));
    QCOMPARE(start[QStringLiteral("interval_ms")].toInteger(), 20000);
    QCOMPARE(verifyFault(path), QString());

    std::unique_ptr<DrawJournal> journal;
    QVERIFY(startAndRestore(folder, journal));
    QCOMPARE(form->intervalField()->text(), QStringLiteral("10"));
    QCOMPARE(form->drawTimer()->interval(), 20000u);
    QVERIFY(watch->texts().size() == 1); // the question, and no error box
    // The next automatic run ticks every 10 s, as the field says.
    form->automaticBox()->setChecked(true);
    press();
    QCOMPARE(form->drawTimer()->interval(), 10000u);
    form->close();
    journal->flush();
    QCOMPARE(verifyFault(journal->path()), QString());
}

void TestJournal::unfinishedRunGoesOnAfterRestore()
{
    const QString folder = dir.filePath(QStringLiteral("unfinished"));
    const QString path = killedRun(folder, [&] {
        QStringList twelve;
        for (int k = 1; k <= 12; ++k)
            twelve << QStringLiteral("参与者%1").arg(k);
        form->participantList()->setText(twelve.join(u'\n'));
        choosePrize(QStringLiteral("二等奖"));
        form->quotaField()->setText(QStringLiteral("10"));
        form->intervalField()->setText(QStringLiteral("600")); // no real tick comes in between
        form->automaticBox()->setChecked(true);
        press();
        for (int k = 0; k < 4; ++k) {
            QVERIFY(picksArrive());
            form->drawTimer()->triggerTick();
        }
    }); // killed with the fifth draw rolling
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(verifyFault(path), QString());

    std::unique_ptr<DrawJournal> journal;
    QVERIFY(startAndRestore(folder, journal));
    QCOMPARE(watch->seen().size(), 1);
    const QString question = watch->seen().first().text;
    QVERIFY2(question.contains(QStringLiteral("共4位中奖者，最后一位抽出于")),
             qPrintable(question));
    QVERIFY2(question.contains(
                 QStringLiteral("。\n自动抽奖尚余6位未抽出，恢复后按“开始抽奖”继续。\n\n是否恢复")),
             qPrintable(question));
    QCOMPARE(form->resultsBox()->count(), 4);
    watch->clear();

    press();
    for (int k = 0; k < 6 && form->session().isRolling(); ++k) {
        QVERIFY(picksArrive());
        form->drawTimer()->triggerTick();
    }
    QCOMPARE(watch->texts(), QStringList{MsgDone});
    QCOMPARE(form->resultsBox()->count(), 10);
    QVERIFY(!form->session().isRolling());
    journal->flush();
    QCOMPARE(verifyFault(journal->path()), QString());
}

QTEST_MAIN(TestJournal)
#include "tst_journal.moc"
