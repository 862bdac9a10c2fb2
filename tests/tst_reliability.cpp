// What an event throws at the program: files no one should hand it, a long
// automatic run while the operator keeps editing the list, and the window
// opened and shut again and again in the middle of a draw. All through the
// real window, its real file dialog and its real message boxes. Ticks come
// through the timer's test hook; the runs set a long interval so that no
// real tick comes in between.

#include "draw/rollingworker.h"
#include "platform/core/formats/textfile.h"
#include "platform/core/rules/intervaltimer.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/filedialog.h"
#include "platform/widgets/memo.h"
#include "tests/modalwatch.h"
#include "ui/mainwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace {

const QString ProgramTitle = QStringLiteral("抽奖平台");
const QString Prize = QStringLiteral("一等奖");
const QString MsgDone = QStringLiteral("抽奖完成！");

enum class Import { Loaded, Refused, OpensFolder };

// A box's lines by the line list rules.
QStringList linesOf(const plat::LineBox *box)
{
    QStringList lines;
    const int count = box->count();
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines << box->line(i);
    return lines;
}

QStringList without(QStringList lines, const QString &gone)
{
    lines.removeAll(gone);
    return lines;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Answers the window's open dialog as soon as it is up: the file is
// selected and confirmed. A dialog still open after that (a folder was
// opened) is noted and cancelled.
class ImportDriver : public QObject
{
public:
    explicit ImportDriver(QString path) : m_path(std::move(path))
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }

    bool answered = false;
    QStringList selected; // what the dialog held when it was confirmed
    bool stillOpen = false;
    QString folderAfter;

    const QString &path() const { return m_path; }

private:
    void poll()
    {
        auto *dialog = qobject_cast<plat::FileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || answered)
            return;
        answered = true;
        m_timer.stop();
        // Qt keeps the name box as typed while it has the focus, as it has
        // from the second time the dialog opens; the operator's click into
        // the file list takes the focus from it.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        dialog->selectFile(m_path);
        selected = dialog->selectedFiles();
        dialog->accept();
        stillOpen = dialog->isVisible();
        folderAfter = dialog->directory().absolutePath();
        if (stillOpen)
            QTest::keyClick(dialog, Qt::Key_Escape);
    }

    QString m_path;
    QTimer m_timer;
};

} // namespace

class TestReliability : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void hostileFiles_data();
    void hostileFiles();
    void soakWhileListIsEdited();
    void startThenExitRepeatedly();

private:
    std::unique_ptr<MainWindow> openWindow();
    // Imports `path` through the import button and the open dialog.
    void import(MainWindow &form, ImportDriver &driver);

    QTemporaryDir m_dir;
};

void TestReliability::initTestCase()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setQuitOnLastWindowClosed(false);
    plat::setProgramTitle(ProgramTitle);
    QVERIFY(m_dir.isValid());
}

std::unique_ptr<MainWindow> TestReliability::openWindow()
{
    auto form = std::make_unique<MainWindow>();
    form->show();
    return form;
}

void TestReliability::import(MainWindow &form, ImportDriver &driver)
{
    QTest::mouseClick(form.importButton(), Qt::LeftButton);
    QVERIFY(driver.answered);
    QCOMPARE(driver.selected, QStringList{driver.path()});
    QVERIFY(!form.openDialog()->isVisible());
    // The file is read off the window's thread; its outcome, box and all,
    // comes when the read ends.
    QTRY_VERIFY_WITH_TIMEOUT(!form.isImporting(), 30000);
}

// -- Hostile files ----------------------------------------------------------

void TestReliability::hostileFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Import>("outcome");
    QTest::addColumn<QStringList>("lines"); // when loaded
    QTest::addColumn<QString>("box");       // when refused

    const auto file = [this](const char *name, const QByteArray &bytes) {
        const QString path = m_dir.filePath(QString::fromUtf8(name));
        if (!writeFile(path, bytes))
            qFatal("cannot write %s", name);
        return path;
    };
    const auto cannotOpen = [](const QString &path, int error) {
        return QStringLiteral("Cannot open file \"%1\". %2.")
            .arg(QDir::toNativeSeparators(path), systemReason(error));
    };
    const QString capacity = QStringLiteral("Text exceeds memo capacity.");

    QTest::newRow("empty file") << file("empty.txt", {}) << Import::Loaded << QStringList()
                                << QString();

    // CR LF, LF, CR, CR LF: four breaks, four blank entries.
    QTest::newRow("only line breaks") << file("breaks.txt", "\r\n\n\r\r\n") << Import::Loaded
                                      << QStringList(4, QString()) << QString();

    // NUL is valid UTF-8: the entries are taken verbatim, NULs included.
    static constexpr char nulBytes[] = "\0\0\r\nA\0B\r\n\0";
    const QByteArray nuls(nulBytes, sizeof nulBytes - 1);
    QTest::newRow("NUL bytes") << file("nul.txt", nuls) << Import::Loaded
                               << QStringList{QString(2, QChar(0)),
                                              QStringLiteral("A") + QChar(0) + u'B',
                                              QString(1, QChar(0))}
                               << QString();

    // Not UTF-8, so read as GB18030: 张三 decodes, a lead byte without its
    // trail byte, a byte no sequence starts with and a four-byte sequence cut
    // short become replacement characters, and none of them swallows the
    // break after it.
    const QByteArray gb("\xD5\xC5\xC8\xFD\r\n"
                        "\x81\r\n"
                        "\xFF"
                        "A\r\n"
                        "\x81\x30\x81\r\n"
                        "\xC0\xEE\xCB\xC4");
    QStringDecoder gbDecoder("GB18030");
    QVERIFY(gbDecoder.isValid());
    const QStringList gbLines = QString(gbDecoder.decode(gb)).split(QStringLiteral("\r\n"));
    QCOMPARE(gbLines.size(), 5);
    QCOMPARE(gbLines.first(), QStringLiteral("张三"));
    QCOMPARE(gbLines.last(), QStringLiteral("李四"));
    for (int i = 1; i < 4; ++i)
        QVERIFY2(gbLines[i].contains(QChar::ReplacementCharacter), qPrintable(gbLines[i]));
    // Loaded as read, and the operator told which lines to check.
    QTest::newRow("invalid GB18030 sequences")
        << file("gb-invalid.txt", gb) << Import::Loaded << gbLines
        << QStringLiteral("导入的文件中有3行含有无法识别的字符（已显示为\uFFFD），请核对这些项目！");

    const QStringList names{QStringLiteral("张三"), QStringLiteral("李四"),
                            QStringLiteral("Wang Wu"), QStringLiteral("😀 赵六")};
    for (const auto &[tag, encoding] : {std::pair{"UTF-16LE with mark", QStringEncoder::Utf16LE},
                                        std::pair{"UTF-16BE with mark", QStringEncoder::Utf16BE}}) {
        QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
        const QByteArray bytes =
            encoder.encode(names.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        QTest::newRow(tag) << file(tag, bytes) << Import::Loaded << names << QString();
    }

    QByteArray longLine(10 * 1000 * 1000, 'x');
    for (qsizetype i = 0; i < longLine.size(); i += 1000)
        longLine[i] = char('0' + (i / 1000) % 10);
    QTest::newRow("single 10 MB line") << file("long-line.txt", longLine) << Import::Loaded
                                       << QStringList{QString::fromLatin1(longLine)} << QString();

    // Sparse: a byte over the capacity costs no disk.
    const QString big = m_dir.filePath(QStringLiteral("over-capacity.txt"));
    {
        QFile f(big);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(plat::MemoCapacity + 1))
            qFatal("cannot make the oversized file");
    }
    QTest::newRow("over the capacity") << big << Import::Refused << QStringList() << capacity;

    const auto notAFile = [](const QString &path) {
        return QStringLiteral("Cannot open file \"%1\". Not a regular file.").arg(path);
    };
    QTest::newRow("/dev/zero") << QStringLiteral("/dev/zero") << Import::Refused << QStringList()
                               << notAFile(QStringLiteral("/dev/zero"));

    // Nobody will ever write to it. Read as an empty file, it would have
    // emptied the list; it is refused without waiting for a writer.
    const QString fifo = m_dir.filePath(QStringLiteral("fifo.txt"));
    if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
        qFatal("mkfifo: %s", std::strerror(errno));
    QTest::newRow("FIFO without a writer") << fifo << Import::Refused << QStringList() << notAFile(fifo);

    const QString folder = m_dir.filePath(QStringLiteral("folder.txt"));
    if (!QDir().mkpath(folder) || !writeFile(folder + QStringLiteral("/inside.txt"), "inside"))
        qFatal("cannot make the folder");
    QTest::newRow("directory") << folder << Import::OpensFolder << QStringList() << QString();

    const QString missing = m_dir.filePath(QStringLiteral("missing.txt"));
    QTest::newRow("path that does not exist")
        << missing << Import::Refused << QStringList() << cannotOpen(missing, ENOENT);
}

void TestReliability::hostileFiles()
{
    QFETCH(QString, path);
    QFETCH(Import, outcome);
    QFETCH(QStringList, lines);
    QFETCH(QString, box);

    const auto form = openWindow();
    const QString before = QStringLiteral("留下的一\r\n留下的二\r\n");
    form->participantList()->setText(before);

    ModalWatch watch;
    bool dialogOpenAtBox = true;
    watch.onBox = [&](QMessageBox *) { dialogOpenAtBox = form->openDialog()->isVisible(); };
    ImportDriver driver(path);
    import(*form, driver);

    switch (outcome) {
    case Import::Loaded: {
        QCOMPARE(watch.texts(), box.isEmpty() ? QStringList() : QStringList{box});
        QVERIFY(!driver.stillOpen);
        QCOMPARE(form->participantList()->count(), lines.size());
        const QStringList got = linesOf(form->participantList());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (got[i] != lines[i])
                QFAIL(qPrintable(
                    QStringLiteral("entry %1 differs: %2 characters where %3 were expected, "
                                   "starting \"%4\"")
                        .arg(i)
                        .arg(got[i].size())
                        .arg(lines[i].size())
                        .arg(got[i].left(20))));
        }
        break;
    }
    case Import::Refused:
        QCOMPARE(watch.seen().size(), 1);
        QCOMPARE(watch.seen()[0].text, box);
        QCOMPARE(watch.seen()[0].caption, ProgramTitle);
        QCOMPARE(watch.seen()[0].icon, QMessageBox::Critical);
        // Told once the read has ended, the dialog long closed.
        QVERIFY(!dialogOpenAtBox);
        QVERIFY(!driver.stillOpen);
        QCOMPARE(form->participantList()->text(), before);
        break;
    case Import::OpensFolder:
        // The folder was opened for browsing; the cancel that followed left
        // everything as it was.
        QVERIFY(driver.stillOpen);
        QCOMPARE(driver.folderAfter, QDir(path).absolutePath());
        QCOMPARE(watch.texts(), QStringList());
        QCOMPARE(form->participantList()->text(), before);
        break;
    }
}

// -- A long automatic run ---------------------------------------------------

void TestReliability::soakWhileListIsEdited()
{
    constexpr int draws = 2000;
    constexpr int entries = 3000;
    constexpr int refreshEvery = 200;

    const auto form = openWindow();
    plat::ListMemo *memo = form->participantList();
    ModalWatch watch;
    QRandomGenerator random(20240601); // the same edits on every run

    int fresh = 0; // names are never reused, so every winner is unique
    const auto freshNames = [&](int n) {
        QStringList out;
        for (int k = 0; k < n; ++k)
            out << QStringLiteral("参与者%1").arg(++fresh, 6, 10, QLatin1Char('0'));
        return out;
    };
    memo->setText(freshNames(entries).join(u'\n'));

    form->prizeSelector()->setEditText(Prize);
    form->quotaField()->setText(QString::number(draws));
    form->intervalField()->setText(QStringLiteral("3600"));
    QTest::mouseClick(form->automaticBox(), Qt::LeftButton, {},
                      QPoint(8, form->automaticBox()->height() / 2));
    QVERIFY(form->automaticBox()->isChecked());
    QTest::mouseClick(form->startButton(), Qt::LeftButton);
    QVERIFY(form->session().isRolling());
    QCOMPARE(form->resultsBox()->count(), 0);

    QStringList recorded;
    for (int k = 0; k < draws; ++k) {
        // Shows the stopped worker's last picks; what comes after is the
        // new worker's.
        QCoreApplication::processEvents();
        const int picksShown = form->rollingList()->count();
        // Every line the list holds while this worker rolls: it may pick
        // from any state of it.
        QSet<QString> held;
        const auto hold = [&] {
            for (const QString &line : linesOf(memo))
                held.insert(line);
        };
        hold();

        // The operator's edits since the last winner, as the box's own
        // cursor makes them: lines typed at the end or in between, lines cut.
        const int edit = random.bounded(4);
        const bool refresh = k % refreshEvery == refreshEvery / 2;
        const plat::LineStore &store = memo->store();
        switch (edit) {
        case 0: {
            const int last = store.blockCount() - 1;
            const auto end = static_cast<int>(store.block(last).size());
            memo->setCursorPosition({last, end});
            memo->insertPlainText((end > 0 ? QStringLiteral("\n") : QString()) +
                                  freshNames(1).first());
            break;
        }
        case 1: {
            if (memo->count() == 0)
                break;
            memo->setCursorPosition({static_cast<int>(random.bounded(memo->count())), 0});
            memo->insertPlainText(freshNames(1 + random.bounded(3)).join(u'\n') + u'\n');
            break;
        }
        case 2: {
            if (memo->count() == 0)
                break;
            const int first = random.bounded(memo->count());
            const int last = std::min(first + random.bounded(3), memo->count() - 1);
            const plat::TextPos to = last + 1 < store.blockCount()
                                         ? plat::TextPos{last + 1, 0}
                                         : plat::TextPos{last, static_cast<int>(store.block(last).size())};
            memo->select({first, 0}, to);
            QTest::keyClick(memo, Qt::Key_Delete);
            break;
        }
        default:
            break;
        }
        hold();

        if (refresh) {
            // A fresh list: typed over in one go, or imported while rolling.
            const QStringList list = freshNames(entries);
            if ((k / refreshEvery) % 2 == 0) {
                memo->setText(list.join(u'\n'));
            } else {
                const QString path = m_dir.filePath(QStringLiteral("list-%1.txt").arg(k));
                QVERIFY(writeFile(path, list.join(QStringLiteral("\r\n")).toUtf8()));
                ImportDriver driver(path);
                import(*form, driver);
                QVERIFY(!driver.stillOpen);
            }
            QCOMPARE(linesOf(memo), list);
            hold();
        }
        // With the list untouched since this worker started, what it shows
        // must be lines the box holds, its last pick the winner: its copy
        // of the list has followed every edit before. It is let pick first.
        const bool untouched = edit == 3 && !refresh;
        if (untouched)
            QVERIFY(
                QTest::qWaitFor([&] { return form->rollingList()->count() > picksShown; }, 10000));

        const QStringList before = linesOf(memo);
        const int shownBefore = form->resultsBox()->count();
        form->drawTimer()->triggerTick();

        // The winner is the worker's last pick as it was shown, whatever the
        // edits since have made of the line at its index.
        QVERIFY(form->session().lastWinner());
        const QString winner = form->session().lastWinner()->text;
        QVERIFY2(held.contains(winner), qPrintable(winner));
        QCOMPARE(form->session().winnerCount(), k + 1);
        QCOMPARE(form->resultsBox()->count(), shownBefore + 1);
        QCOMPARE(form->resultsBox()->line(shownBefore), winner);
        QCOMPARE(linesOf(memo), without(before, winner));
        QCOMPARE(form->session().isRolling(), k + 1 < draws);
        recorded << winner;
        if (untouched) {
            // The list did not change under the last pick: its index stands
            // where the winner stood.
            QCOMPARE(before.value(form->session().lastWinner()->index), winner);
            // The next worker's picks may follow, but never the winner.
            QCoreApplication::processEvents();
            const QSet<QString> listed(before.cbegin(), before.cend());
            bool winnerShown = false;
            for (int i = picksShown; i < form->rollingList()->count(); ++i) {
                const QString pick = form->rollingList()->line(i);
                QVERIFY2(listed.contains(pick), qPrintable(pick));
                winnerShown = winnerShown || pick == winner;
            }
            QVERIFY2(winnerShown, qPrintable(winner));
        }
    }

    QCOMPARE(watch.texts(), QStringList{MsgDone});
    QCOMPARE(form->session().winnerCount(), draws);
    QCOMPARE(linesOf(form->resultsBox()), recorded);
    // Each a name the list held, none twice.
    QCOMPARE(QSet<QString>(recorded.cbegin(), recorded.cend()).size(), recorded.size());
    QVERIFY(!recorded.contains(QString()));
    QVERIFY(form->session().worker() && form->session().worker()->isFinished());
}

// -- Start a draw, then exit ------------------------------------------------

void TestReliability::startThenExitRepeatedly()
{
    constexpr int cycles = 200;
    for (int k = 0; k < cycles; ++k) {
        const bool automatic = k % 2 == 1;
        const bool byExitButton = (k / 2) % 2 == 0;

        auto form = openWindow();
        ModalWatch watch;
        form->prizeSelector()->setEditText(Prize);
        if (automatic)
            QTest::mouseClick(form->automaticBox(), Qt::LeftButton, {},
                              QPoint(8, form->automaticBox()->height() / 2));
        QCOMPARE(form->automaticBox()->isChecked(), automatic);
        const int shown = form->rollingList()->count();
        QTest::mouseClick(form->startButton(), Qt::LeftButton);
        QVERIFY(form->session().isRolling());
        QVERIFY(QTest::qWaitFor([&] { return form->rollingList()->count() >= shown + 2; }, 10000));

        if (byExitButton) {
            QTest::mouseClick(form->exitButton(), Qt::LeftButton);
            QVERIFY(!form->isVisible());
            QVERIFY(!form->session().isRolling());
            QVERIFY(form->session().worker() && form->session().worker()->isFinished());
            QCoreApplication::processEvents(); // picks still queued for the closed window
        }
        form.reset();
        QCOMPARE(watch.texts(), QStringList());
    }
}

QTEST_MAIN(TestReliability)
#include "tst_reliability.moc"
