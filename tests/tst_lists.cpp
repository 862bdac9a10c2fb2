// The participant list with its import, and the results list with the prize
// selector, "删除一行" and the save, all driven through the real window, its
// file dialogs and its message boxes.

#include "draw/resultsfile.h"
#include "platform/core/formats/textencoding.h"
#include "platform/core/formats/textfile.h"
#include "platform/core/formats/xlsx.h"
#include "platform/core/rules/clock.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/filedialog.h"
#include "platform/widgets/memo.h"
#include "platform/widgets/qttexts.h"
#include "tests/modalwatch.h"
#include "tests/workbooks.h"
#include "ui/mainwindow.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <functional>
#include <memory>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace {

// The caption the message box checks compare with. initTestCase passes the same string to
// setProgramTitle, so those checks depend on it having run first.
const QString Title = QStringLiteral("抽奖平台");
// The text of the one box a successful save brings up. The save tests compare the complete set of
// boxes with it, so an extra question or warning fails them too.
const QString Saved = QStringLiteral("保存完毕！");

// FIXTURES comes from the build and has to be a plain string literal, because QStringLiteral is
// applied to it directly.
QString fixture(const char *name)
{
    return QStringLiteral(FIXTURES) + u'/' + QString::fromUtf8(name);
}

// Reads through count() and line(), so the result does not tell whether the text ends in a line
// break. Tests that care about the final break compare text() as well.
QStringList linesOf(const plat::LineBox *memo)
{
    QStringList lines;
    for (int i = 0; i < memo->count(); ++i)
        lines << memo->line(i);
    return lines;
}

// A line list's whole text: each line ends in CR LF.
QString textOf(const QStringList &lines)
{
    // An empty list gives an empty text, and a blank last line still gets its own CR LF: "一等奖"
    // followed by an empty line becomes "一等奖\r\n\r\n".
    QString text;
    for (const QString &line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

// A path as the program's messages show it: with the system's separators.
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// What a results file holds for `text`: UTF-8 on the Linux test system, the
// ANSI code page 936 of a Chinese Windows there, converted by Windows itself.
QByteArray inSystemCharset(const QString &text)
{
#ifdef Q_OS_WIN
    // QString's code units and wchar_t are both 16 bits wide on Windows, which is what makes the
    // cast valid here.
    const auto *units = reinterpret_cast<const wchar_t *>(text.utf16());
    // Called twice: without a buffer it returns the number of bytes needed, then it fills an array
    // of that size. The length is passed explicitly, so no terminating zero is counted or written.
    const int size = WideCharToMultiByte(936, 0, units, int(text.size()), nullptr, 0, nullptr, nullptr);
    QByteArray bytes(size, Qt::Uninitialized);
    WideCharToMultiByte(936, 0, units, int(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
#else
    return text.toUtf8();
#endif
}

QByteArray contentsOf(const QString &path)
{
    // A file that cannot be opened gives a marker text instead of an empty array, so a missing
    // file never compares equal to an empty one.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // A short write counts as a failure. The file is closed when the object goes out of scope on
    // return, so the window can open it straight afterwards.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QStringList entriesOf(const QString &folder)
{
    // Hidden entries are listed too, so a temporary file with a dotted name left behind by a save
    // shows up when a test compares the folder's whole content.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Typing, one key per character as a keyboard layout would deliver them.
void type(QWidget *widget, const QString &text)
{
    // The event carries the character as its text, and that is what an edit field inserts, so
    // Chinese characters need no key code of their own. A character outside the basic plane would
    // arrive as two events, one per surrogate.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The lines the import reads from a workbook the window saved: each row's
// non-empty cells, as shown, joined by one space.
QStringList workbookLines(const QString &path)
{
    const QByteArray bytes = contentsOf(path);
    // Checked before reading, so a text file saved under a workbook's name shows up in the
    // comparison as the marker line.
    if (!plat::isWorkbook(path, bytes))
        return {QStringLiteral("<not a workbook>")};
    // The reader ends rows with CR LF. Skipping empty parts drops the empty piece after a final
    // break, and with it any row that has no text.
    return plat::readWorkbookText(path, bytes).text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// The save dialog's file types, as its file type box lists them.
enum SaveType { TextType, WorkbookType, AnyType };

// What the operator saw in a file dialog and what became of it.
struct DialogView
{
    // Tests check this first: while it is false no dialog was answered, and the other fields still
    // hold their defaults.
    bool seen = false;
    QStringList shownFilters;  // as the file type box lists them
    int shownFilter = -1;      // the one selected there
    QStringList nameFilters;   // with their patterns
    QString proposedName;      // in the name box
    QStringList qtTexts;       // caption, labels and buttons, Qt's own
    // Stays -1 when the driver was not asked to pick a type, so a test can compare it directly
    // with the type it asked for, -1 included.
    int chosenFilter = -1;     // the one the operator picked, if any
    bool stillOpen = false;    // after the answer
    // The folder the dialog stood in after the answer, as an absolute path. It shows whether
    // confirming a name moved the dialog into a folder.
    QString folderAfter;
};

// Waits for the window's file dialog to come up, notes what it shows and
// answers it as the operator would: a name typed into the name box and
// Enter, or Escape when there is no name. A dialog that stays open after the
// answer is noted and cancelled, so the test goes on.
class FileDialogDriver : public QObject
{
public:
    // A null answer means Escape, which is what passing {} gives. An empty string that is not null
    // would be put into the name box and confirmed with Enter.
    explicit FileDialogDriver(QString answer) : m_answer(std::move(answer))
    {
        // The click that opens the dialog returns only once the dialog has closed, so the answer
        // has to come from a timer that fires in the dialog's own event loop. The driver must
        // therefore be created before the click.
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }

    // Runs while the dialog is open, just before the answer.
    std::function<void()> whileOpen;
    // The file type the operator picks with the arrow keys before typing
    // the name; -1 leaves the one the dialog comes up with.
    int chooseType = -1;

    // Filled in while the dialog is open. After a direct mouse click it can be read at once; after
    // an accelerator key the test first has to wait for seen.
    const DialogView &view() const { return m_view; }

private:
    void poll()
    {
        // Until the file dialog is the active modal widget the cast gives null, and the next tick
        // simply tries again. The seen check limits a driver to one dialog.
        auto *dialog = qobject_cast<plat::FileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || m_view.seen)
            return;
        // Stopped before anything is pressed or called, because the steps below can run the event
        // loop and a further tick would start a second answer.
        m_timer.stop();
        m_view.seen = true;

        // These are the object names Qt's own widget file dialog gives its parts. If one is
        // missing the dialog is rejected, so that the click waiting behind it returns instead of
        // hanging the test run.
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!types || !name) {
            dialog->reject();
            return;
        }
        for (int i = 0; i < types->count(); ++i)
            m_view.shownFilters << types->itemText(i);
        m_view.shownFilter = types->currentIndex();
        m_view.nameFilters = dialog->nameFilters();
        m_view.proposedName = name->text();
        // The order is fixed: caption, the three labels, then the buttons as the button box
        // returns them. dialogsInChinese compares the result as a single list.
        m_view.qtTexts << dialog->windowTitle();
        for (const char *label : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
            if (auto *l = dialog->findChild<QLabel *>(QLatin1String(label)))
                m_view.qtTexts << l->text();
        if (auto *buttons = dialog->findChild<QDialogButtonBox *>())
            for (const QAbstractButton *b : buttons->buttons())
                m_view.qtTexts << b->text();

        // Comes after the view has been noted, so a hook that changes the clock does not affect
        // the recorded name proposal, only what happens once the name is confirmed.
        if (whileOpen)
            whileOpen();
        if (chooseType >= 0) {
            types->setFocus();
            // Steps downwards only. With type 1 wanted and 0 showing, one key press is sent and 1
            // is recorded; with type 0 wanted, none is sent and 0 is recorded.
            while (types->currentIndex() < chooseType) {
                const int before = types->currentIndex();
                QTest::keyClick(types, Qt::Key_Down);
                // A key that moves nothing ends the loop, which would otherwise spin for ever on a
                // type the box does not have. The recorded type then differs from the wanted one
                // and the test fails.
                if (types->currentIndex() == before)
                    break;
            }
            m_view.chosenFilter = types->currentIndex();
        }
        if (m_answer.isNull()) {
            QTest::keyClick(dialog, Qt::Key_Escape);
        } else {
            // The name is set in one go, but confirmed with a real Enter in the name box, so the
            // dialog's own handling of names, folders and extensions takes part.
            name->setText(m_answer);
            QTest::keyClick(name, Qt::Key_Return);
        }
        // Both values are read before the rejection below, which would make the dialog look closed
        // whatever the answer had done.
        m_view.stillOpen = dialog->isVisible();
        m_view.folderAfter = dialog->directory().absolutePath();
        if (dialog->isVisible())
            dialog->reject();
    }

    QString m_answer;
    QTimer m_timer;
    DialogView m_view;
};

} // namespace

// Each test function, and each data row of it, gets a new MainWindow from init and loses it in
// cleanup, so lists and selections never carry over. The temporary folder, the program title and
// the Chinese Qt texts are set up once and shared by the whole run.
class TestLists : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Participant list.
    void importReplacesList_data();
    void importReplacesList();
    void importRefused_data();
    void importRefused();
    void importUnreadable_data();
    void importUnreadable();
    void importCancelled();
    void importConfirmingFolderOpensIt();
    void dialogsInChinese_data();
    void dialogsInChinese();
    void clearThenStart();

    // Prize selector and results list.
    void selectorMouseSelection();
    void selectorArrowKeys();
    void selectorOpenListKeys_data();
    void selectorOpenListKeys();
    void selectorEnter_data();
    void selectorEnter();
    void deleteLastLine_data();
    void deleteLastLine();
    void deleteTakesWholeEntry();
    void resultsFileAsTheBoxHadIt();

    // Save.
    void save_data();
    void save();
    void saveTarget_data();
    void saveTarget();
    void saveRefused_data();
    void saveRefused();
    void saveOnFullDisk_data();
    void saveOnFullDisk();
    void saveKeepsWinnerDrawnWhileOpen();

private:
    void fillResults(const QStringList &lines);

    // Made anew for each row, so a test can rely on the state the window starts in: the eight
    // sample participants, no prize chosen and an empty results list.
    std::unique_ptr<MainWindow> m_window;
    // The default locale before any test changed it. The save tests replace the default, and
    // cleanup puts this one back.
    QLocale m_systemLocale;
    // Lives as long as the test object, so files written by one test are still there for the next.
    // Rows therefore use distinct names or overwrite their file, and saveRefused deletes its
    // bystander.
    QTemporaryDir m_dir;
};

void TestLists::initTestCase()
{
    // A check that fails in initTestCase keeps the test functions from running, so they may take
    // the folder, the workbooks and the translations for granted.
    QVERIFY(m_dir.isValid());
    const QString failure = writeTestWorkbooks(m_dir.path());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // As the program starts up.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    plat::setProgramTitle(Title);
    QVERIFY2(plat::loadChineseQtTexts(),
             qPrintable(QStringLiteral("cannot load ") + plat::chineseQtTextsFile()));
    // The results file is written in the system's character set. On Linux
    // a UTF-8 system, whatever the machine running the tests is set to; on
    // Windows, a Chinese one.
#ifdef Q_OS_WIN
    QCOMPARE(plat::systemCharset(), QByteArray("CP936"));
#else
    // setlocale returns null when the system lacks the locale, which fails the check here instead
    // of letting later byte comparisons go wrong. Only the character type category changes; number
    // and date formats are left alone.
    QVERIFY(std::setlocale(LC_CTYPE, "C.UTF-8"));
    QCOMPARE(plat::systemCharset(), QByteArray("UTF-8"));
#endif
    m_systemLocale = QLocale();
}

void TestLists::init()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    // Key presses and focus need an active window. Without the wait the selector tests could send
    // their keys before the window has the keyboard.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestLists::cleanup()
{
    // QtTest calls cleanup even after a failed check has left the test function early, so the
    // tests need not undo their clock or locale themselves. The window goes first and never runs
    // with only half of them restored.
    m_window.reset();
    plat::setClockForTest({});
    QLocale::setDefault(m_systemLocale);
}

void TestLists::fillResults(const QStringList &lines)
{
    // As the prize selector puts them there; neither the box nor the file
    // tells a prize from a winner.
    for (const QString &line : lines)
        m_window->results().addPrize(line);
    // A comparison that fails here returns from this helper only. The test is marked as failed,
    // but the caller carries on with its next statement.
    QCOMPARE(linesOf(m_window->resultsBox()), lines);
}

// --- Participant list ------------------------------------------------------

void TestLists::importReplacesList_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("entries");
    // Whether the loaded text keeps a break after its last entry. The entries are the same either
    // way; with true the expected text is just one CR LF longer.
    QTest::addColumn<bool>("finalBreak");

    // Ends the whole run if the input cannot be written, since a row without its file would only
    // test the missing file message.
    const auto write = [this](const char *name, const QByteArray &bytes) {
        const QString path = m_dir.filePath(QString::fromUtf8(name));
        if (!writeFile(path, bytes))
            qFatal("cannot write %s", name);
        return path;
    };
    const QStringList three{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")};

    // This row and the next two differ only in the break used, and all of them must load as the
    // same three entries, with CR LF between them in the memo's text.
    QTest::newRow("CR LF") << write("crlf.txt", "张三\r\n李四\r\n王五") << three << false;
    QTest::newRow("LF") << write("lf.txt", "张三\n李四\n王五") << three << false;
    QTest::newRow("CR") << write("cr.txt", "张三\r李四\r王五") << three << false;
    // Holds a lone CR, a lone LF and a CR LF. The last pair has to count as one break, or an empty
    // fourth entry would appear.
    QTest::newRow("mixed breaks") << write("mixed.txt", "张三\r李四\n王五\r\n") << three << true;
    QTest::newRow("final break: no empty last entry")
        << write("final.txt", "张三\r\n李四\r\n王五\r\n") << three << true;
    QTest::newRow("final LF: no empty last entry")
        << write("final-lf.txt", "张三\n李四\n王五\n") << three << true;
    QTest::newRow("blank middle line is an entry")
        << write("blank.txt", "张三\r\n\r\n王五")
        << QStringList{QStringLiteral("张三"), QString(), QStringLiteral("王五")} << false;
    // Spaces, tabs, quotes and commas belong to the entry: nothing is trimmed, unquoted or split
    // into columns. The only thing that divides entries is a line break.
    QTest::newRow("entries verbatim")
        << write("verbatim.txt", " 张三 \r\n\t\"李四\",13800138000\r\n")
        << QStringList{QStringLiteral(" 张三 "), QStringLiteral("\t\"李四\",13800138000")} << true;
    // An empty file is a valid import: the sample entries go and nothing takes their place.
    QTest::newRow("empty file") << write("empty.txt", "") << QStringList() << false;
    // 联通 in code page 936 is C1 AA CD A8, which has the bit pattern of two-byte UTF-8 sequences. A
    // loose check would take the bytes for UTF-8, although C1 can never start a valid sequence.
    QTest::newRow("code page 936")
        << fixture("participants-gbk.txt")
        << QStringList{QStringLiteral("张三"), QStringLiteral("联通营业厅"), QStringLiteral("13800138000")}
        << true;
    QTest::newRow("UTF-8") << fixture("participants-utf8.txt") << three << false;
    QTest::newRow("UTF-8 with mark: the mark is not in the first entry")
        << fixture("participants-utf8-bom.txt")
        << QStringList{QStringLiteral("张三"), QStringLiteral("李四")} << true;
    // The workbooks were written into this folder by initTestCase, and the expected lines come
    // from the same helpers that made them.
    QTest::newRow("Excel workbook, shared strings")
        << m_dir.filePath(QStringLiteral("cells.xlsx")) << cellsLines() << false;
    QTest::newRow("Excel workbook, inline strings")
        << m_dir.filePath(QStringLiteral("inline.xlsx")) << inlineLines() << false;
}

void TestLists::importReplacesList()
{
    QFETCH(QString, file);
    QFETCH(QStringList, entries);
    QFETCH(bool, finalBreak);

    plat::ListMemo *memo = m_window->participantList();
    QCOMPARE(memo->count(), 8); // the sample entries, all to be replaced

    // The file is read once the dialog has closed, off the window's thread;
    // the list changes once, when its lines are there.
    QList<bool> dialogOpenAtChange;
    // Adds one element per change of the text, so the final comparison with a single false checks
    // two things at once: that the list changed exactly once and that the dialog was gone by then.
    const auto watching = connect(memo, &plat::ListMemo::textChanged, this, [&] {
        dialogOpenAtChange << m_window->openDialog()->isVisible();
    });
    // The lambda writes to local variables, while its context object outlives this function. The
    // connection must be cut on every way out, including the early return of a failed check.
    const auto stopWatching = qScopeGuard([&] { disconnect(watching); });

    ModalWatch watch;
    FileDialogDriver driver(file);
    // Created before the click, so the signal cannot be missed however quickly the read ends.
    QSignalSpy ended(m_window.get(), &MainWindow::importFinished);
    QTest::mouseClick(m_window->importButton(), Qt::LeftButton);

    QVERIFY(driver.view().seen);
    QVERIFY(!driver.view().stillOpen);
    // The dialog is already closed at this point but the file may still be being read, so the
    // event loop has to run until the import reports its end.
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(watch.texts(), QStringList());
    QCOMPARE(linesOf(memo), entries);
    // Rebuilds the text the memo should hold. The three names with finalBreak set give
    // "张三\r\n李四\r\n王五\r\n"; no entries without it give an empty text.
    QString text = entries.join(QStringLiteral("\r\n"));
    if (finalBreak)
        text += QStringLiteral("\r\n");
    QCOMPARE(memo->text(), text);
    QCOMPARE(dialogOpenAtChange, QList<bool>{false});
}

void TestLists::importRefused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("shown");

    // The reason in Qt's Chinese wording, as the program shows it; on
    // Windows in the system's own, as Qt gives it there.
#ifdef Q_OS_WIN
    const QString notFound = qt_error_string(ERROR_FILE_NOT_FOUND);
#else
    const QString notFound = QStringLiteral("此文件或目录不存在");
#endif
    const QString missing = m_dir.filePath(QStringLiteral("没有这个文件.txt"));
    // Both values go into one arg() call, which replaces the markers in a single pass, so a
    // percent sign in the path cannot be taken for a marker.
    QTest::newRow("missing file")
        << missing << QStringLiteral("Cannot open file \"%1\". %2.").arg(shown(missing), notFound);

    // Sparse: one byte over the capacity costs no disk.
    const QString big = m_dir.filePath(QStringLiteral("too-big.txt"));
    QFile file(big);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(plat::MemoCapacity + 1))
        qFatal("cannot make the oversized file");
    // Closed here, so the oversized file has its final length and no open handle when the import
    // reads it.
    file.close();
    QTest::newRow("one byte over the capacity") << big << QStringLiteral("Text exceeds memo capacity.");
#ifdef Q_OS_WIN
    const QString device = QDir::current().absoluteFilePath(QStringLiteral("NUL"));
#else
    // Reading this device never reaches an end, so an import that read first and measured
    // afterwards would not return. The expected message shows that the kind of file is checked
    // instead.
    const QString device = QStringLiteral("/dev/zero");
#endif
    QTest::newRow("endless device")
        << device << QStringLiteral("Cannot open file \"%1\". Not a regular file.").arg(shown(device));
    // One row per workbook, with the file's name as the row's name and the cause that has to
    // appear in the message.
    for (const auto &[name, cause] : hostileWorkbooks()) {
        const QString path = m_dir.filePath(name);
        QTest::newRow(qPrintable(name)) << path << QStringLiteral("Cannot open file \"%1\". %2.").arg(shown(path), cause);
    }
    // Here the limit applies to the text taken out of the workbook, and the message is the same as
    // for a text file that is too long.
    QTest::newRow("one cell over the capacity")
        << m_dir.filePath(QStringLiteral("long-cell.xlsx")) << QStringLiteral("Text exceeds memo capacity.");
}

void TestLists::importRefused()
{
    QFETCH(QString, file);
    // Hides the helper shown() inside this function. The data rows have already put the paths into
    // the system's form.
    QFETCH(QString, shown);

    plat::ListMemo *memo = m_window->participantList();
    // A known text with a final break, so the comparison at the end notices a lost entry as well
    // as a lost break.
    memo->setText(QStringLiteral("张三\r\n李四\r\n"));

    ModalWatch watch;
    // Starts as true, so the check below can only pass if a box really came up and found the
    // dialog closed.
    bool dialogOpenAtBox = true;
    watch.onBox = [&](QMessageBox *) { dialogOpenAtBox = m_window->openDialog()->isVisible(); };
    FileDialogDriver driver(file);
    QSignalSpy ended(m_window.get(), &MainWindow::importFinished);
    QTest::mouseClick(m_window->importButton(), Qt::LeftButton);

    QVERIFY(driver.view().seen);
    // The zip bomb is unpacked as far as the limit before it is refused.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 60000);
    // Comes before the box is looked at: a wrong count returns from the test, so the index 0 below
    // is valid.
    QCOMPARE(watch.seen().size(), 1);
    QCOMPARE(watch.seen()[0].text, shown);
    QCOMPARE(watch.seen()[0].caption, Title);
    QCOMPARE(watch.seen()[0].icon, QMessageBox::Critical);
    // The dialog closes at once; the error comes when the read ends.
    QVERIFY(!dialogOpenAtBox);
    QVERIFY(!driver.view().stillOpen);
    QCOMPARE(memo->text(), QStringLiteral("张三\r\n李四\r\n"));
}

void TestLists::importUnreadable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("shown"); // the boxes after loading

    const QString name = QStringLiteral("张三 13800138000");
    const QString other = QStringLiteral("李四 13912345678");
    // E9 opens a three-byte UTF-8 sequence, but the space after it is no continuation byte. That
    // one byte becomes U+FFFD, and the space and the number behind it survive. The space also ends
    // the hex escape in the source.
    const QByteArray jose("Jos\xE9 13700137000"); // typed in Latin-1 elsewhere
    const QString joseShown = QStringLiteral("Jos\uFFFD 13700137000");
    // The number counts lines, not characters: a line with several unreadable bytes would still be
    // one.
    const auto note = [](int lines) {
        return QStringList{
            QStringLiteral("导入的文件中有%1行含有无法识别的字符（已显示为\uFFFD），请核对这些项目！").arg(lines)};
    };

    // The damaged line must not change how the others are read. Both names around it are expected
    // intact, so the file as a whole still counts as UTF-8.
    QTest::newRow("UTF-8 with one Latin-1 line")
        << name.toUtf8() + "\r\n" + jose + "\r\n" + other.toUtf8() + "\r\n"
        << QStringList{name, joseShown, other} << note(1);
    QTest::newRow("UTF-8 with two Latin-1 lines")
        << jose + "\r\n" + name.toUtf8() + "\r\n" + jose + "\r\n"
        << QStringList{joseShown, name, joseShown} << note(2);
    // 石伟 and 平强 in code page 936 are valid UTF-8; nothing to report.
    QTest::newRow("code page 936 that is valid UTF-8")
        << QByteArray("\xCA\xAF\xCE\xB0 13800138000\r\n\xC6\xBD\xC7\xBF 13912345678\r\n")
        << QStringList{QStringLiteral("石伟 13800138000"), QStringLiteral("平强 13912345678")}
        << QStringList();
}

void TestLists::importUnreadable()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, shown);

    // The rows share one file name, and writeFile truncates it, so nothing of an earlier row is
    // left in it.
    const QString path = m_dir.filePath(QStringLiteral("merged.txt"));
    QVERIFY(writeFile(path, bytes));
    ModalWatch watch;
    QStringList listAtBox;
    // Copies the list at the moment the box is up, which shows that the lines were already loaded
    // when the operator was told about them.
    watch.onBox = [&](QMessageBox *) { listAtBox = linesOf(m_window->participantList()); };
    FileDialogDriver driver(path);
    QSignalSpy ended(m_window.get(), &MainWindow::importFinished);
    QTest::mouseClick(m_window->importButton(), Qt::LeftButton);

    QVERIFY(driver.view().seen);
    QVERIFY(!driver.view().stillOpen);
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(watch.texts(), shown);
    // Runs no times for the row that expects no box; there the comparison of the texts above is
    // the whole check.
    for (const SeenBox &box : watch.seen()) {
        QCOMPARE(box.caption, Title);
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        // Told after loading; the list stays as loaded.
        QCOMPARE(listAtBox, entries);
    }
    QCOMPARE(linesOf(m_window->participantList()), entries);
}

void TestLists::importCancelled()
{
    const QString before = m_window->participantList()->text();
    ModalWatch watch;
    FileDialogDriver driver({});
    // The accelerator presses the button as a click would, a moment later.
    QTest::keyClick(m_window.get(), Qt::Key_E, Qt::AltModifier);
    QTRY_VERIFY(driver.view().seen);

    const DialogView &view = driver.view();
    // The box leaves out the pattern Qt takes from the last brackets. "文本文件(*.txt) (*.txt)" is
    // shown as "文本文件(*.txt)", where the remaining brackets are part of the type's name.
    QCOMPARE(view.shownFilters,
             (QStringList{QStringLiteral("文本文件(*.txt)"), QStringLiteral("文本文件(*.text)"),
                          QStringLiteral("Excel 工作簿(*.xlsx)")}));
    QCOMPARE(view.shownFilter, 0);
    QCOMPARE(view.nameFilters, (QStringList{QStringLiteral("文本文件(*.txt) (*.txt)"),
                                            QStringLiteral("文本文件(*.text) (*.text)"),
                                            QStringLiteral("Excel 工作簿(*.xlsx) (*.xlsx)")}));
    QCOMPARE(view.proposedName, QString());
    QVERIFY(!view.stillOpen);
    QCOMPARE(watch.texts(), QStringList());
    QCOMPARE(m_window->participantList()->text(), before);
}

void TestLists::importConfirmingFolderOpensIt()
{
    // Confirming a folder's name opens the folder, as in any file dialog;
    // nothing is read and nothing is said.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString before = m_window->participantList()->text();
    ModalWatch watch;
    FileDialogDriver driver(folder.path());
    QTest::mouseClick(m_window->importButton(), Qt::LeftButton);

    QVERIFY(driver.view().seen);
    // True because the driver notes it before it cancels the dialog itself. The click above
    // returned only thanks to that cancel.
    QVERIFY(driver.view().stillOpen);
    QCOMPARE(driver.view().folderAfter, QDir(folder.path()).absolutePath());
    QCOMPARE(watch.texts(), QStringList());
    QCOMPARE(m_window->participantList()->text(), before);
}

void TestLists::dialogsInChinese_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("texts");
    // The texts stand in the order the driver collects them. An ampersand marks the accelerator
    // letter and is part of the compared text.
    QTest::newRow("import") << QStringLiteral("Button1")
                            << QStringList{QStringLiteral("打开"), QStringLiteral("查找范围："),
                                           QStringLiteral("文件名称(&N)："), QStringLiteral("文件类型："),
                                           QStringLiteral("打开(&O)"), QStringLiteral("取消")};
    QTest::newRow("save") << QStringLiteral("BitBtn3")
                          << QStringList{QStringLiteral("另存为"), QStringLiteral("查找范围："),
                                         QStringLiteral("文件名称(&N)："), QStringLiteral("文件类型："),
                                         QStringLiteral("保存(&S)"), QStringLiteral("取消")};
}

void TestLists::dialogsInChinese()
{
    QFETCH(QString, button);
    QFETCH(QStringList, texts);
    FileDialogDriver driver({});
    QTest::mouseClick(m_window->findChild<QPushButton *>(button), Qt::LeftButton);
    QVERIFY(driver.view().seen);
    QCOMPARE(driver.view().qtTexts, texts);
}

void TestLists::clearThenStart()
{
    // Makes sure there is something to clear, or the checks after the click would prove nothing.
    QVERIFY(!m_window->participantList()->text().isEmpty());
    QTest::mouseClick(m_window->clearButton(), Qt::LeftButton);
    QCOMPARE(m_window->participantList()->text(), QString());
    QCOMPARE(m_window->participantList()->count(), 0);

    // A prize is chosen, so only the empty list can stop the draw.
    m_window->prizeSelector()->setFocus();
    QTest::keyClick(m_window->prizeSelector(), Qt::Key_Down);
    ModalWatch watch;
    QTest::mouseClick(m_window->startButton(), Qt::LeftButton);
    QCOMPARE(watch.seen().size(), 1);
    QCOMPARE(watch.seen()[0].text, QStringLiteral("参与项目为空！你可以手动输入或选择从文件导入。"));
    QCOMPARE(watch.seen()[0].caption, Title);
    // A refused start must leave no half-begun draw behind, so both the session and the button's
    // caption are checked.
    QVERIFY(!m_window->session().isRolling());
    QCOMPARE(m_window->startButton()->text(), QStringLiteral("开始抽奖"));
}

// --- Prize selector and results list ---------------------------------------

void TestLists::selectorMouseSelection()
{
    QComboBox *combo = m_window->prizeSelector();
    QAbstractItemView *list = combo->view();
    combo->setFocus();

    QStringList expected;
    // Rows count from zero, so 1 is 二等奖 and 8 is 幸运奖. Coming back to row 1 shows that a prize
    // chosen before is entered again.
    for (const int row : {1, 8, 1}) {
        QTest::keyClick(combo, Qt::Key_F4); // drops the list down
        QTRY_VERIFY(list->isVisible());
        const QModelIndex item = combo->model()->index(row, 0);
        // The popup may show fewer rows than the model has. Without scrolling, the centre of a
        // lower row could lie outside the viewport and the click would miss it.
        list->scrollTo(item);
        const QPoint at = list->visualRect(item).center();
        // The popup makes the item under a moving pointer its current one, so the pointer is moved
        // onto the item before the click, as with a real mouse.
        QTest::mouseMove(list->viewport(), at);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(!list->isVisible());
        expected << item.data().toString();
        QCOMPARE(combo->currentText(), expected.last());
        QCOMPARE(linesOf(m_window->resultsBox()), expected);
    }
    QCOMPARE(expected, (QStringList{QStringLiteral("二等奖"), QStringLiteral("幸运奖"),
                                    QStringLiteral("二等奖")}));
}

void TestLists::selectorArrowKeys()
{
    QComboBox *combo = m_window->prizeSelector();
    combo->setFocus();
    QTRY_VERIFY(combo->hasFocus());

    // No prize is chosen at first, so the first Down lands on 一等奖. Three steps down and one up
    // give first, second, third, second, and each step on the closed box enters its prize.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);

    QCOMPARE(linesOf(m_window->resultsBox()),
             (QStringList{QStringLiteral("一等奖"), QStringLiteral("二等奖"),
                          QStringLiteral("三等奖"), QStringLiteral("二等奖")}));
    QCOMPARE(combo->currentText(), QStringLiteral("二等奖"));
}

void TestLists::selectorOpenListKeys_data()
{
    QTest::addColumn<int>("pointed"); // the item the mouse rests on, or -1
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("entered");
    QTest::addColumn<bool>("stillOpen");
    QTest::addColumn<QString>("shown");

    // What the box reads while no prize has been chosen. Rows expecting it show that the keys left
    // the selection alone.
    const QString none = QStringLiteral("选择奖项设置");
    const QString first = QStringLiteral("一等奖"), second = QStringLiteral("二等奖");
    const QString third = QStringLiteral("三等奖"), fifth = QStringLiteral("五等奖");
    const int down = Qt::Key_Down, up = Qt::Key_Up, enter = Qt::Key_Return;
    QTest::newRow("each item stepped onto, once")
        << -1 << QList<int>{down, down, down, up} << QStringList{first, second, third, second} << true
        << second;
    QTest::newRow("the Enter that closes the list enters nothing more")
        << -1 << QList<int>{down, down, enter} << QStringList{first, second} << false << second;
    QTest::newRow("keypad Enter likewise")
        << -1 << QList<int>{down, int(Qt::Key_Enter)} << QStringList{first} << false << first;
    // End goes to the last prize and Home back to the first. Each jump counts as one step, so the
    // prizes in between are not entered.
    QTest::newRow("End and Home")
        << -1 << QList<int>{int(Qt::Key_End), int(Qt::Key_Home)}
        << QStringList{QStringLiteral("第五次"), first} << true << first;
    QTest::newRow("Escape keeps what was entered")
        << -1 << QList<int>{down, int(Qt::Key_Escape)} << QStringList{first} << false << first;
    QTest::newRow("Enter with nothing highlighted chooses nothing")
        << -1 << QList<int>{enter} << QStringList() << false << none;
    QTest::newRow("Enter on the item pointed at chooses it")
        << 4 << QList<int>{enter} << QStringList{fifth} << false << fifth;
    // Row 4, counted from zero, is 五等奖, and one step down from there is 参与奖. Only the prize
    // stepped onto is entered, not the one pointed at.
    QTest::newRow("a step from the item pointed at")
        << 4 << QList<int>{down} << QStringList{QStringLiteral("参与奖")} << true
        << QStringLiteral("参与奖");
    QTest::newRow("Home from nowhere") << -1 << QList<int>{int(Qt::Key_Home)} << QStringList{first}
                                       << true << first;
    // Neither key changes the current row of the list, so nothing may be entered and the list
    // stays open.
    QTest::newRow("a key that steps nowhere chooses nothing")
        << -1 << QList<int>{int(Qt::Key_Shift), int(Qt::Key_Left)} << QStringList() << true << none;
    QTest::newRow("back and forth: each step entered")
        << -1 << QList<int>{down, down, up, down} << QStringList{first, second, first, second}
        << true << second;
}

void TestLists::selectorOpenListKeys()
{
    QFETCH(int, pointed);
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, entered);
    QFETCH(bool, stillOpen);
    QFETCH(QString, shown);

    QComboBox *combo = m_window->prizeSelector();
    QAbstractItemView *list = combo->view();
    combo->setFocus();
    QTRY_VERIFY(combo->hasFocus());
    QTest::keyClick(combo, Qt::Key_F4); // drops the list down
    QTRY_VERIFY(list->isVisible());
    QCOMPARE(linesOf(m_window->resultsBox()), QStringList());
    if (pointed >= 0) {
        const QModelIndex item = combo->model()->index(pointed, 0);
        // From elsewhere: a move onto where the pointer already is is none.
        QTest::mouseMove(list->viewport(), QPoint(1, 1));
        QTest::mouseMove(list->viewport(), list->visualRect(item).center());
        // Waits until the list has made the item under the pointer current; the keys below start
        // from that row.
        QTRY_COMPARE(list->currentIndex().row(), pointed);
        QCOMPARE(linesOf(m_window->resultsBox()), QStringList()); // pointing is no choice
    }

    // Keys go to the open list, as the popup takes the keyboard.
    for (const int key : keys)
        QTest::keyClick(list, Qt::Key(key));

    QCOMPARE(linesOf(m_window->resultsBox()), entered);
    QCOMPARE(list->isVisible(), stillOpen);
    QCOMPARE(combo->currentText(), shown);
    // Closing the list from code must not enter the highlighted prize once more, so the results
    // are compared again afterwards.
    if (stillOpen)
        combo->hidePopup();
    QCOMPARE(linesOf(m_window->resultsBox()), entered);
}

void TestLists::selectorEnter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("presses");
    QTest::addColumn<int>("appended");

    // One name that is not in the drop-down list and one that is. Qt treats the two differently on
    // Enter, and the operator should see the same result for both.
    const QString fresh = QStringLiteral("特别奖");
    const QString item = QStringLiteral("三等奖");
    QTest::newRow("new name") << fresh << int(Qt::Key_Return) << 1 << 1;
    QTest::newRow("new name, twice") << fresh << int(Qt::Key_Return) << 2 << 2;
    QTest::newRow("new name, keypad Enter") << fresh << int(Qt::Key_Enter) << 1 << 1;
    // Qt also reports the matching item as chosen on Enter...
    QTest::newRow("an item's name") << item << int(Qt::Key_Return) << 1 << 1;
    QTest::newRow("an item's name, twice") << item << int(Qt::Key_Return) << 2 << 2;
    // ...and when focus leaves the box; nobody selected anything then.
    QTest::newRow("an item's name, then Tab") << item << int(Qt::Key_Tab) << 1 << 0;
}

void TestLists::selectorEnter()
{
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(int, presses);
    QFETCH(int, appended);

    QComboBox *combo = m_window->prizeSelector();
    combo->setFocus();
    QTRY_VERIFY(combo->hasFocus());
    // Selects the text already in the box, so the typed name replaces it instead of being added to
    // it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    type(QApplication::focusWidget(), typed);
    QCOMPARE(combo->currentText(), typed);
    // Typing alone enters nothing, not even when the text has become the name of an existing
    // prize.
    QCOMPARE(linesOf(m_window->resultsBox()), QStringList());

    for (int i = 0; i < presses; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));

    // Builds a list of `appended` copies of the name: 2 gives 特别奖 twice, 0 gives an empty list.
    QCOMPARE(linesOf(m_window->resultsBox()), QStringList(QList<QString>(appended, typed)));
    // An editable QComboBox by default adds a newly entered text to its items. The count must stay
    // at 18, so new names reach the results without growing the list of prizes.
    QCOMPARE(combo->count(), 18);
    QCOMPARE(combo->currentText(), typed);
}

void TestLists::deleteLastLine_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("three lines") << QStringList{QStringLiteral("一等奖"), QStringLiteral("张三"),
                                                QStringLiteral("李四")}
                                 << QStringList{QStringLiteral("一等奖"), QStringLiteral("张三")};
    // An empty entry is still an entry: one click takes only the blank line and leaves the prize
    // above it.
    QTest::newRow("blank last line")
        << QStringList{QStringLiteral("一等奖"), QString()} << QStringList{QStringLiteral("一等奖")};
    QTest::newRow("one line") << QStringList{QStringLiteral("一等奖")} << QStringList();
    QTest::newRow("empty") << QStringList() << QStringList();
}

void TestLists::deleteLastLine()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);

    fillResults(before);
    QTest::mouseClick(m_window->deleteLineButton(), Qt::LeftButton);
    QCOMPARE(linesOf(m_window->resultsBox()), after);
    // Compared as text too, because linesOf would not show a line break that was left over or
    // taken away by mistake.
    QCOMPARE(m_window->resultsBox()->text(), textOf(after));
}

void TestLists::deleteTakesWholeEntry()
{
    // An entry whose text holds a mark the box breaks lines at shows on two
    // lines; 删除一行 takes back the whole entry.
    fillResults({QStringLiteral("一等奖")});
    // U+2029 is Unicode's paragraph separator, at which the text box starts a new line. One entry
    // therefore fills two lines, and deleting by line would leave 张 behind.
    m_window->results().addWinner(QStringLiteral("张\u2029三"), QStringLiteral("一等奖"), plat::now());
    QCOMPARE(linesOf(m_window->resultsBox()),
             (QStringList{QStringLiteral("一等奖"), QStringLiteral("张"), QStringLiteral("三")}));
    QTest::mouseClick(m_window->deleteLineButton(), Qt::LeftButton);
    QCOMPARE(linesOf(m_window->resultsBox()), QStringList{QStringLiteral("一等奖")});
    QCOMPARE(m_window->results().entries().size(), std::size_t(1));
    QTest::mouseClick(m_window->deleteLineButton(), Qt::LeftButton);
    // The first of these two clicks takes the last entry, the second meets an empty list and must
    // change nothing.
    QTest::mouseClick(m_window->deleteLineButton(), Qt::LeftButton);
    QCOMPARE(m_window->resultsBox()->text(), QString());
    QVERIFY(m_window->results().isEmpty());
}

void TestLists::resultsFileAsTheBoxHadIt()
{
    // A results file was once the results box's text with the heading set in
    // front of it. Made from the entries, it is the same text for every
    // character an entry can hold, those the box breaks lines at included.
    QStringList entries{QString(), QStringLiteral("\u2029"), QStringLiteral("\r\n"),
                        QStringLiteral("x\u2029\u2029y")};
    // The counter is wider than 16 bits on purpose: a char16_t would wrap from FFFF to 0 and the
    // loop would never end. The range takes in control characters and unpaired surrogates as well.
    for (char32_t c = 0; c <= 0xFFFF; ++c)
        entries << QStringLiteral("a") + QChar(char16_t(c)) + QStringLiteral("b");
    // The emoji is a surrogate pair, which the loop over single code units cannot produce.
    entries << QStringLiteral("🎉") << QString(3, QChar::ParagraphSeparator);
    draw::ResultsList results;
    plat::Memo box;
    for (const QString &entry : entries) {
        // The same text goes to the results list and to a plain memo, so the two can differ only
        // in how they treat its characters.
        results.addWinner(entry, QStringLiteral("一等奖"), plat::now());
        box.append(entry);
    }
    // The second value puts line breaks into the time itself, so the heading is held to the same
    // rule as the entries.
    for (const QString &when : {QStringLiteral("2026/12/16 14:03:05"), QStringLiteral("a\rb\nc\u2029")}) {
        plat::Memo file;
        file.setText(QStringLiteral("抽奖结果\n时间:") + when + QStringLiteral("\n=============================\n")
                     + box.text());
        QCOMPARE(draw::resultsFileText(when, results), file.text());
    }
}

// --- Save ---------------------------------------------------------------------

void TestLists::save_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDateTime>("opened");    // when the dialog comes up
    QTest::addColumn<QDateTime>("confirmed"); // when the operator confirms
    QTest::addColumn<QStringList>("results");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("stamp");

    const QLocale zh(QLocale::Chinese, QLocale::China);
    const QDateTime afternoon(QDate(2026, 12, 16), QTime(14, 3, 5));
    const QDateTime midnight(QDate(2026, 12, 16), QTime(0, 0));
    const QStringList results{QStringLiteral("一等奖"), QStringLiteral("13800138000"),
                              QStringLiteral("张三"), QStringLiteral("二等奖"), QStringLiteral("李四")};

    // The proposed name is made from the stamp: slashes become hyphens, colons and spaces go.
    // "2026/12/16 14:03:05" turns into "2026-12-16140305".
    QTest::newRow("afternoon") << zh << afternoon << afternoon << results
                               << QStringLiteral("抽奖结果2026-12-16140305")
                               << QStringLiteral("2026/12/16 14:03:05");
    QTest::newRow("midnight: no time") << zh << midnight << midnight << results
                                       << QStringLiteral("抽奖结果2026-12-16")
                                       << QStringLiteral("2026/12/16");
    // Month and day have no leading zero in this format but the hour has one, so the name ends in
    // 2026-1-5090807.
    QTest::newRow("empty results: heading only")
        << zh << QDateTime(QDate(2026, 1, 5), QTime(9, 8, 7)) << QDateTime(QDate(2026, 1, 5), QTime(9, 8, 7))
        << QStringList() << QStringLiteral("抽奖结果2026-1-5090807") << QStringLiteral("2026/1/5 09:08:07");
    // The heading tells when the file was written, not when the dialog came up.
    QTest::newRow("midnight passes while the dialog is open")
        << zh << QDateTime(QDate(2026, 12, 15), QTime(23, 59, 59)) << midnight << results
        << QStringLiteral("抽奖结果2026-12-15235959") << QStringLiteral("2026/12/16");
    // "12/16/26 2:03:05 PM" becomes "12-16-2620305PM": both spaces go, the one before the time and
    // the one before PM.
    QTest::newRow("en_US: the time's space goes too")
        << QLocale(QLocale::English, QLocale::UnitedStates) << afternoon << afternoon << results
        << QStringLiteral("抽奖结果12-16-2620305PM") << QStringLiteral("12/16/26 2:03:05 PM");
}

void TestLists::save()
{
    QFETCH(QLocale, locale);
    QFETCH(QDateTime, opened);
    QFETCH(QDateTime, confirmed);
    QFETCH(QStringList, results);
    QFETCH(QString, proposed);
    QFETCH(QString, stamp);

    // Locale and clock are set before the click, because the proposed name is made from both as
    // the dialog comes up.
    QLocale::setDefault(locale);
    plat::setClockForTest([opened] { return opened; });
    fillResults(results);
    const QString before = m_window->resultsBox()->text();
    // The heading goes to the file alone: the box never shows it.
    QSignalSpy boxChanges(m_window->resultsBox(), &QPlainTextEdit::textChanged);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("results.txt"));
    ModalWatch watch;
    FileDialogDriver driver(path);
    // Moves the clock on only after the driver has noted the proposed name, so the name shows the
    // opening time and the heading the time of confirming.
    driver.whileOpen = [confirmed] { plat::setClockForTest([confirmed] { return confirmed; }); };
    QTest::mouseClick(m_window->saveButton(), Qt::LeftButton);

    const DialogView &view = driver.view();
    QVERIFY(view.seen);
    QCOMPARE(view.proposedName, proposed);
    QCOMPARE(view.shownFilters, (QStringList{QStringLiteral("文本文件"), QStringLiteral("Excel 工作簿(*.xlsx)"),
                                             QStringLiteral("所有文件")}));
    QCOMPARE(view.shownFilter, int(TextType));
    QCOMPARE(view.nameFilters,
             (QStringList{QStringLiteral("文本文件 (*.txt)"), QStringLiteral("Excel 工作簿(*.xlsx) (*.xlsx)"),
                          QStringLiteral("所有文件 (*.*)")}));
    QVERIFY(!view.stillOpen);

    QCOMPARE(watch.seen().size(), 1);
    QCOMPARE(watch.seen()[0].text, Saved);
    QCOMPARE(watch.seen()[0].caption, Title);
    const QString expected = QStringLiteral("抽奖结果\r\n时间:") + stamp
                             + QStringLiteral("\r\n=============================\r\n") + textOf(results);
    // Compares bytes, so the character set and the CR LF line ends are checked along with the
    // words.
    QCOMPARE(contentsOf(path), inSystemCharset(expected));
    QCOMPARE(boxChanges.count(), 0);
    QCOMPARE(m_window->resultsBox()->text(), before);
    QCOMPARE(linesOf(m_window->resultsBox()), results);
    // Only the results file may be in the folder afterwards; a temporary file left by the save
    // would show here.
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("results.txt")});
}

void TestLists::saveTarget_data()
{
    QTest::addColumn<int>("type"); // picked in the dialog; -1 leaves the text file's
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("workbook");
    // The content of a file already standing under the written name. A null array means there is
    // none.
    QTest::addColumn<QByteArray>("existing");

    QTest::newRow("name without extension gets .txt")
        << -1 << QStringLiteral("结果") << QStringLiteral("结果.txt") << false << QByteArray();
    QTest::newRow("other extension kept")
        << -1 << QStringLiteral("结果.csv") << QStringLiteral("结果.csv") << false << QByteArray();
    // Longer than the new results, so leftovers of it would show.
    QTest::newRow("existing file replaced without a question")
        << -1 << QStringLiteral("结果.txt") << QStringLiteral("结果.txt") << false << QByteArray(4000, 'x');
    QTest::newRow("workbook type: a bare name gets .xlsx")
        << int(WorkbookType) << QStringLiteral("结果") << QStringLiteral("结果.xlsx") << true << QByteArray();
    QTest::newRow("workbook type: a name's own extension kept, a workbook all the same")
        << int(WorkbookType) << QStringLiteral("结果.dat") << QStringLiteral("结果.dat") << true
        << QByteArray();
    QTest::newRow("workbook type: an existing workbook replaced without a question")
        << int(WorkbookType) << QStringLiteral("结果.xlsx") << QStringLiteral("结果.xlsx") << true
        << QByteArray(400000, 'x');
    // Without a type being changed, the name's extension decides, and its case does not matter.
    // The name is kept as typed, capitals included.
    QTest::newRow("text type: a name ending .xlsx is a workbook")
        << int(TextType) << QStringLiteral("结果.XLSX") << QStringLiteral("结果.XLSX") << true << QByteArray();
    QTest::newRow("all files: a bare name gets .txt")
        << int(AnyType) << QStringLiteral("结果") << QStringLiteral("结果.txt") << false << QByteArray();
}

void TestLists::saveTarget()
{
    QFETCH(int, type);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(bool, workbook);
    QFETCH(QByteArray, existing);

    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const QDateTime now(QDate(2026, 12, 16), QTime(14, 3, 5));
    plat::setClockForTest([now] { return now; });
    m_window->results().addPrize(QStringLiteral("一等奖"));
    // Drawn two seconds before the save, so the winner's time, 14:03:03, cannot be mistaken for
    // the 14:03:05 of the heading.
    m_window->results().addWinner(QStringLiteral("13800138000"), QStringLiteral("一等奖"), now.addSecs(-2));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (!existing.isNull())
        QVERIFY(writeFile(dir.filePath(written), existing));

    ModalWatch watch;
    FileDialogDriver driver(dir.filePath(typed));
    driver.chooseType = type;
    QTest::keyClick(m_window.get(), Qt::Key_S, Qt::AltModifier);

    // The accelerator acts a moment later, inside this wait. The save then runs to its end in
    // there too, so the box and the file can be checked right after it.
    QTRY_VERIFY(driver.view().seen);
    QVERIFY(!driver.view().stillOpen);
    QCOMPARE(driver.view().chosenFilter, type);
    QCOMPARE(watch.texts(), QStringList{Saved});
    QCOMPARE(entriesOf(dir.path()), QStringList{written});
    // The workbook has a column heading and puts prize, winner and time in one row, which
    // workbookLines joins with spaces. The text file lists prize and winner on lines of their own
    // and has no winner's time.
    if (workbook) {
        QCOMPARE(workbookLines(dir.filePath(written)),
                 (QStringList{QStringLiteral("抽奖结果"), QStringLiteral("时间:2026/12/16 14:03:05"),
                              QStringLiteral("============================="),
                              QStringLiteral("奖项 中奖者 中奖时间"),
                              QStringLiteral("一等奖 13800138000 2026-12-16 14:03:03")}));
    } else {
        QCOMPARE(contentsOf(dir.filePath(written)),
                 inSystemCharset(QStringLiteral("抽奖结果\r\n时间:2026/12/16 14:03:05\r\n"
                                                "=============================\r\n一等奖\r\n"
                                                "13800138000\r\n")));
    }
}

void TestLists::saveRefused_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("bystander"); // a file that must stay as it was

    // The reason in Qt's Chinese wording where Qt has one, else as the
    // system gives it; Windows words both itself, and there only the message
    // up to the reason is compared.
    // The workbook fails where the text file does, in the same words.
    for (const int type : {int(TextType), int(WorkbookType)}) {
        const QString ext = type == TextType ? QStringLiteral(".txt") : QStringLiteral(".xlsx");
        const QByteArray as = type == TextType ? QByteArray("text: ") : QByteArray("workbook: ");
        // The bystander has the same file name but stands in the folder that does exist, so a save
        // that fell back to that folder would overwrite it and be noticed.
        QTest::newRow(as + "folder does not exist")
            << type << m_dir.filePath(QStringLiteral("没有的文件夹/结果") + ext)
            << QStringLiteral("此文件或目录不存在") << m_dir.filePath(QStringLiteral("结果") + ext);
        // The path treats this file as a folder, as in 名单.txt/结果.txt. The file is its own
        // bystander: it must not be replaced by a real folder.
        const QString plain = m_dir.filePath(QStringLiteral("名单.txt"));
        QTest::newRow(as + "parent is a file")
            << type << plain + QStringLiteral("/结果") + ext << QStringLiteral("Not a directory") << plain;
    }
}

void TestLists::saveRefused()
{
    QFETCH(int, type);
    QFETCH(QString, path);
    QFETCH(QString, reason);
    QFETCH(QString, bystander);

    const QByteArray kept("一等奖\r\n王五\r\n");
    QVERIFY(writeFile(bystander, kept));
    // Taken after the bystander has been written, so the listing at the end must match it exactly,
    // with no new file or folder.
    const QStringList folderBefore = entriesOf(m_dir.path());
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    plat::setClockForTest([] { return QDateTime(QDate(2026, 12, 16), QTime(14, 3, 5)); });
    fillResults({QStringLiteral("一等奖"), QStringLiteral("张三")});
    const QString before = m_window->resultsBox()->text();
    QSignalSpy boxChanges(m_window->resultsBox(), &QPlainTextEdit::textChanged);

    ModalWatch watch;
    FileDialogDriver driver(path);
    driver.chooseType = type;
    QTest::mouseClick(m_window->saveButton(), Qt::LeftButton);

    QVERIFY(driver.view().seen);
    QVERIFY(!driver.view().stillOpen);
    QCOMPARE(driver.view().chosenFilter, type);
    QCOMPARE(boxChanges.count(), 0);
    QCOMPARE(watch.seen().size(), 1);
#ifdef Q_OS_WIN
    const QString start = QStringLiteral("Cannot create file \"%1\". ").arg(shown(path));
    QVERIFY2(watch.seen()[0].text.startsWith(start) && watch.seen()[0].text.size() > start.size(),
             qPrintable(watch.seen()[0].text));
#else
    QCOMPARE(watch.seen()[0].text, QStringLiteral("Cannot create file \"%1\". %2.").arg(path, reason));
#endif
    QCOMPARE(watch.seen()[0].caption, Title);
    QCOMPARE(watch.seen()[0].icon, QMessageBox::Critical);
    QCOMPARE(m_window->resultsBox()->text(), before);
    QCOMPARE(contentsOf(bystander), kept);
    QCOMPARE(entriesOf(m_dir.path()), folderBefore);
    // The temporary folder is shared by the whole run, so the file is removed before the next row
    // or test uses the folder.
    QVERIFY(QFile::remove(bystander));
}

void TestLists::saveOnFullDisk_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");

    QTest::newRow("text") << int(TextType) << QStringLiteral("结果.txt");
    QTest::newRow("workbook") << int(WorkbookType) << QStringLiteral("结果.xlsx");
}

void TestLists::saveOnFullDisk()
{
    QFETCH(int, type);
    QFETCH(QString, name);
#ifdef Q_OS_WIN
    Q_UNUSED(type);
    Q_UNUSED(name);
    QSKIP("needs a small file system of its own, which Linux mounts in a private namespace");
#else
    // A small file system of its own, mounted in a mount namespace that only
    // this test's thread sees, so nothing outside the test is touched.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString disk = dir.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkdir(disk));
    const QByteArray diskName = QFile::encodeName(disk);
    // Reads errno, so it has to be called straight after the call that failed, before anything
    // else can change the value.
    const auto cannot = [](const char *what) {
        return QStringLiteral("cannot make a full disk here: %1 failed (%2)")
            .arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
    };
    // Needs rights that an ordinary account or a container may not have, so a failure skips the
    // test instead of failing it. The thread stays in the new namespace for the rest of the run.
    if (::unshare(CLONE_NEWNS) != 0)
        QSKIP(qPrintable(cannot("unshare(CLONE_NEWNS)")));
    // A new namespace starts as a copy whose mounts may still be shared with the original. Without
    // this step the small disk could also appear outside the test.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        QSKIP(qPrintable(cannot("making the mounts private")));
    if (::mount("tmpfs", diskName.constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP(qPrintable(cannot("mounting a 64 KiB tmpfs")));
    // Declared after the temporary folder, so it runs before that folder is deleted, on early
    // returns too. MNT_DETACH takes the mount away even if something still has it open.
    const auto unmount = qScopeGuard([&] { ::umount2(diskName.constData(), MNT_DETACH); });

    const QString path = disk + u'/' + name;
    const QByteArray earlier("抽奖结果\r\n时间:2026/12/15 20:00:00\r\n=============================\r\n一等奖\r\n李四\r\n");
    // The earlier results are stored while there is still room; the filler then takes the rest of
    // the disk.
    QVERIFY(writeFile(path, earlier));
    {
        const int filler = ::open((diskName + "/filler").constData(), O_WRONLY | O_CREAT, 0600);
        QVERIFY(filler >= 0);
        // Written in blocks until a write fails. At 4096 bytes each, 64 KiB holds at most 16 of
        // them, so the loop is short, and errno is checked before any other call can change it.
        const QByteArray block(4096, 'f');
        while (::write(filler, block.constData(), block.size()) > 0) {
        }
        QCOMPARE(errno, ENOSPC);
        ::close(filler);
    }

    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    plat::setClockForTest([] { return QDateTime(QDate(2026, 12, 16), QTime(14, 3, 5)); });
    fillResults({QStringLiteral("一等奖"), QStringLiteral("张三")});
    const QString before = m_window->resultsBox()->text();

    ModalWatch watch;
    FileDialogDriver driver(path);
    driver.chooseType = type;
    QTest::mouseClick(m_window->saveButton(), Qt::LeftButton);

    QVERIFY(driver.view().seen);
    QCOMPARE(driver.view().chosenFilter, type);
    QCOMPARE(watch.seen().size(), 1);
    QCOMPARE(watch.seen()[0].text,
             QStringLiteral("Cannot create file \"%1\". 设备中已没有剩余空间.").arg(path));
    QCOMPARE(watch.seen()[0].icon, QMessageBox::Critical);
    // The earlier results must survive in full. A save that emptied the old file before writing
    // the new one would lose them on a full disk.
    QCOMPARE(contentsOf(path), earlier);
    // Nothing but the filler and the earlier file may remain, so a partly written file must have
    // been removed as well.
    QCOMPARE(entriesOf(disk), (QStringList{QStringLiteral("filler"), name}));
    QCOMPARE(m_window->resultsBox()->text(), before);
#endif
}

void TestLists::saveKeepsWinnerDrawnWhileOpen()
{
    // A manual draw rolls; its time limit runs out while the operator is in
    // the save dialog. That winner must stay in the list and be in the file.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    plat::setClockForTest([] { return QDateTime(QDate(2026, 12, 16), QTime(14, 3, 5)); });
    // With a single participant the draw can only have one winner, which makes the expected
    // results certain.
    m_window->participantList()->setText(QStringLiteral("张三"));
    fillResults({QStringLiteral("一等奖")});
    // Sets the prize's name without entering it in the results, so the list still holds 一等奖 only
    // once when the winner is added.
    m_window->prizeSelector()->setEditText(QStringLiteral("一等奖"));
    QTest::mouseClick(m_window->startButton(), Qt::LeftButton);
    QVERIFY(m_window->session().isRolling());

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("结果.txt"));
    ModalWatch watch;
    FileDialogDriver driver(path);
    // Triggers the timer's tick by hand instead of waiting for the time limit. The hook runs
    // before the name is confirmed, so the winner is drawn while the dialog is still open.
    driver.whileOpen = [this] { m_window->drawTimer()->triggerTick(); };
    QTest::mouseClick(m_window->saveButton(), Qt::LeftButton);

    QVERIFY(driver.view().seen);
    QCOMPARE(watch.texts(), QStringList{Saved});
    QCOMPARE(m_window->startButton()->text(), QStringLiteral("开始抽奖"));
    // The winner has left the participant list, so the draw was carried through and not just
    // stopped.
    QCOMPARE(m_window->participantList()->count(), 0);
    QCOMPARE(linesOf(m_window->resultsBox()),
             (QStringList{QStringLiteral("一等奖"), QStringLiteral("张三")}));
    // 张三 can be in the file only if the results are read after the dialog has been confirmed, not
    // when it was opened.
    QCOMPARE(contentsOf(path),
             inSystemCharset(QStringLiteral("抽奖结果\r\n时间:2026/12/16 14:03:05\r\n"
                                            "=============================\r\n一等奖\r\n张三\r\n")));
}

// Supplies main() with a QApplication, which the widgets need. The generated file is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestLists)
#include "tst_lists.moc"
