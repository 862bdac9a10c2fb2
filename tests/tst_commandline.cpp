// The command line: what each form of it makes the program do, first through
// the parse on its own, then through the built program started with no
// display at all, as in a terminal over ssh.

#include "app/commandline.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

// Tests the command line at two levels. The table-driven tests hand argument lists to
// app::parseCommandLine and inspect the returned result: whether to exit, with which code and
// message, and which journal or verify settings were read. The last test starts the built program
// as a separate process with the display variables removed, and compares its exit code and both
// output streams. The identity set in initTestCase must be in place first, since a later test
// reads the application version from it.
class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parse_data();
    void parse();
    void versionIsTheProjectVersion();
    void helpListsTheOptions();
    void journalOptions_data();
    void journalOptions();
    void verifyOptions_data();
    void verifyOptions();
    void programWithoutDisplay_data();
    void programWithoutDisplay();
};

// Runs once before all the tests. Nothing else in this suite sets the application's identity, so
// the version test depends on this call.
void TestCommandLine::initTestCase()
{
    app::setIdentity();
}

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("exitNow");
    QTest::addColumn<int>("exitCode");
    // Text the message must contain; empty for a start that goes on.
    QTest::addColumn<QString>("says");

    // The literals are joined by the compiler, so RAFFLE_VERSION has to be defined as a quoted
    // string.
    const QString version = QStringLiteral("raffle " RAFFLE_VERSION "\n");
    const QString tryHelp = QStringLiteral("Try 'raffle --help' for more information.");
    // Puts a program path in front of each list, as argv has it, so the rows name only the real
    // arguments. The path's folder must not show up in messages: the errors below begin with plain
    // "raffle:".
    const auto row = [](const char *name, std::initializer_list<const char *> args, bool exitNow,
                        int code, const QString &says) {
        QStringList list{QStringLiteral("/usr/bin/raffle")};
        for (const char *a : args)
            list << QString::fromUtf8(a);
        QTest::newRow(name) << list << exitNow << code << says;
    };

    row("no options", {}, false, 0, {});
    row("--help", {"--help"}, true, 0, QStringLiteral("--version"));
    row("-h", {"-h"}, true, 0, QStringLiteral("--help"));
    row("--version", {"--version"}, true, 0, version);
    row("-v", {"-v"}, true, 0, version);
    // The order given does not decide: --version comes first here, yet the usage text is what must
    // come out.
    row("help wins over version", {"--version", "--help"}, true, 0, QStringLiteral("Usage:"));
    row("unknown long option", {"--bogus"}, true, app::UsageError,
        QStringLiteral("raffle: Unknown option 'bogus'."));
    // These two rows check only that the start goes on with no message, for both ways of writing a
    // value; the stage value read is not compared.
    row("--stage off", {"--stage", "off"}, false, 0, {});
    row("--stage=2", {"--stage=2"}, false, 0, {});
    // Screens count from 1, so 0 is refused, and the message has to quote the refused value.
    row("--stage 0", {"--stage", "0"}, true, app::UsageError,
        QStringLiteral("raffle: --stage takes auto, off or a screen's number from 1, not '0'."));
    row("--stage without a value", {"--stage"}, true, app::UsageError,
        QStringLiteral("Missing value after '--stage'."));
    row("unknown short option", {"-x"}, true, app::UsageError,
        QStringLiteral("Unknown option 'x'."));
    // A usage error outranks --version: the whole line has to be valid before anything is printed
    // as a success.
    row("unknown option after a good one", {"--version", "--frobnicate"}, true, app::UsageError,
        QStringLiteral("Unknown option 'frobnicate'."));
    // The same arguments as an earlier row, because each row can look for just one piece of text
    // in the message.
    row("error points to the help", {"--bogus"}, true, app::UsageError, tryHelp);
    row("an argument that is no option", {"list.txt"}, true, app::UsageError,
        QStringLiteral("raffle: Unexpected argument 'list.txt'."));
    row("value given to help", {"--help=all"}, true, app::UsageError,
        QStringLiteral("Unexpected value after '--help'."));
    // Qt's own options reach Qt.
    row("-style fusion", {"-style", "fusion"}, false, 0, {});
    // Qt's options are accepted with one dash or two, with the value attached or as the next
    // argument.
    row("-style=fusion", {"-style=fusion"}, false, 0, {});
    row("--platform xcb", {"--platform", "xcb"}, false, 0, {});
    row("-session from a session manager", {"-session", "1a2b3c"}, false, 0, {});
    row("-reverse", {"-reverse"}, false, 0, {});
    // A Qt option that needs a value is still checked here, so a missing one ends as a usage error
    // and not as a start.
    row("-style without its value", {"-style"}, true, app::UsageError,
        QStringLiteral("Missing value after '-style'."));
    // Skipping over Qt's options must not stop the parse: what follows them is still checked.
    row("Qt option, then an unknown one", {"-reverse", "--bogus"}, true, app::UsageError,
        QStringLiteral("Unknown option 'bogus'."));
}

// An empty expected text is a strict demand that there be no message at all; any other text only
// has to occur somewhere in it, which leaves the rest of the wording free.
void TestCommandLine::parse()
{
    QFETCH(QStringList, args);
    QFETCH(bool, exitNow);
    QFETCH(int, exitCode);
    QFETCH(QString, says);

    const app::CommandLine result = app::parseCommandLine(args);
    QCOMPARE(result.exitNow, exitNow);
    QCOMPARE(result.exitCode, exitCode);
    if (says.isEmpty())
        QVERIFY2(result.message.isEmpty(), qPrintable(result.message));
    else
        QVERIFY2(result.message.contains(says), qPrintable(result.message));
}

void TestCommandLine::versionIsTheProjectVersion()
{
    // Only the build's project version, and one that reads as a version.
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral(RAFFLE_VERSION));
    // Three groups of digits and nothing around them: 1.2.3 passes, while 1.2 or 1.2.3-dev fails.
    // It catches a build that passes in an empty or placeholder version.
    static const QRegularExpression dotted(QStringLiteral("^\\d+\\.\\d+\\.\\d+$"));
    QVERIFY(dotted.match(QCoreApplication::applicationVersion()).hasMatch());
}

// Looks for fragments and not the full text, so the help can be reworded as long as each option,
// the program's Chinese name and the F12 key are still mentioned.
void TestCommandLine::helpListsTheOptions()
{
    const QString help =
        app::parseCommandLine({QStringLiteral("raffle"), QStringLiteral("--help")}).message;
    QVERIFY(help.contains(QStringLiteral("抽奖平台")));
    QVERIFY(help.contains(QStringLiteral("-h, --help")));
    QVERIFY(help.contains(QStringLiteral("-v, --version")));
    QVERIFY(help.contains(QStringLiteral("--verify")));
    QVERIFY(help.contains(QStringLiteral("[--verify JOURNAL [LIST]]")));
    QVERIFY(help.contains(QStringLiteral("--stage <auto|off|N>")));
    QVERIFY(help.contains(QStringLiteral("F12")));
    // Qt's options are taken but not advertised.
    for (const char *hidden : {"style", "platform", "session", "help-all"})
        QVERIFY2(!help.contains(QLatin1String(hidden)), hidden);
}

void TestCommandLine::journalOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("journal");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("error"); // empty when the start goes on

    // The list is taken by value, so the program name can be prepended without touching the
    // caller's copy.
    const auto row = [](const char *name, QStringList args, bool journal, const char *dir,
                        const char *error) {
        args.prepend(QStringLiteral("raffle"));
        QTest::newRow(name) << args << journal << QString::fromUtf8(dir) << QString::fromUtf8(error);
    };
    // An empty folder in the result with the journal on is how the default is told apart from a
    // folder chosen by the operator.
    row("default: a journal in the data folder", {}, true, "", "");
    row("--journal-dir", {QStringLiteral("--journal-dir"), QStringLiteral("/srv/抽奖")}, true, "/srv/抽奖", "");
    row("--journal-dir=", {QStringLiteral("--journal-dir=/srv/j")}, true, "/srv/j", "");
    row("--no-journal", {QStringLiteral("--no-journal")}, false, "", "");
    // An explicitly empty folder is an error and does not fall back to the default, although both
    // would leave the folder text empty.
    row("folder left empty", {QStringLiteral("--journal-dir=")}, true, "",
        "The journal folder must not be empty.");
    row("folder missing", {QStringLiteral("--journal-dir")}, true, "",
        "Missing value after '--journal-dir'.");
}

void TestCommandLine::journalOptions()
{
    QFETCH(QStringList, args);
    QFETCH(bool, journal);
    QFETCH(QString, dir);
    QFETCH(QString, error);

    const app::CommandLine result = app::parseCommandLine(args);
    // Error rows stop here, so their journal and folder columns are placeholders that are not
    // compared.
    if (!error.isEmpty()) {
        QCOMPARE(result.exitCode, app::UsageError);
        QVERIFY2(result.message.contains(error), qPrintable(result.message));
        return;
    }
    QVERIFY2(!result.exitNow, qPrintable(result.message));
    QCOMPARE(result.journal, journal);
    QCOMPARE(result.journalDir, dir);
}

void TestCommandLine::verifyOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("error"); // empty when the check is to run

    const auto row = [](const char *name, QStringList args, const char *journal, const char *list,
                        const char *error) {
        args.prepend(QStringLiteral("raffle"));
        QTest::newRow(name) << args << QString::fromUtf8(journal) << QString::fromUtf8(list)
                            << QString::fromUtf8(error);
    };
    const QString verify = QStringLiteral("--verify");
    const QString journal = QStringLiteral("2026-12-16T20-15-03.jsonl");
    row("journal alone", {verify, journal}, "2026-12-16T20-15-03.jsonl", "", "");
    row("journal and list", {verify, journal, QStringLiteral("名单.txt")}, "2026-12-16T20-15-03.jsonl",
        "名单.txt", "");
    // The files come before the option, which shows that they are read as free arguments and not
    // as the value of --verify.
    row("option after the files", {journal, QStringLiteral("名单.txt"), verify},
        "2026-12-16T20-15-03.jsonl", "名单.txt", "");
    row("no journal", {verify}, "", "", "--verify needs the journal to check.");
    // Two files are the limit; the message must name the first one too many, here 'b'. Without
    // --verify even a single file is refused, as the parse table shows.
    row("a third file", {verify, journal, QStringLiteral("a"), QStringLiteral("b")}, "", "",
        "Unexpected argument 'b'.");
}

void TestCommandLine::verifyOptions()
{
    QFETCH(QStringList, args);
    QFETCH(QString, journal);
    QFETCH(QString, list);
    QFETCH(QString, error);

    const app::CommandLine result = app::parseCommandLine(args);
    if (!error.isEmpty()) {
        QCOMPARE(result.exitCode, app::UsageError);
        QVERIFY2(result.message.contains(error), qPrintable(result.message));
        return;
    }
    // A check to be run is not an early exit: the parse only records the files, and it does not
    // matter that they do not exist.
    QVERIFY2(!result.exitNow, qPrintable(result.message));
    QVERIFY(result.verify);
    QCOMPARE(result.verifyJournal, journal);
    QCOMPARE(result.verifyList, list);
}

// An empty text in the out or err column means that stream must stay silent, so each row also
// checks that answers go to standard output and complaints to standard error.
void TestCommandLine::programWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0
                               << QStringLiteral("raffle " RAFFLE_VERSION "\n") << QString();
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0 << QStringLiteral("--version")
                        << QString();
    // Asks for a platform that needs a display while there is none; the help must be answered
    // before Qt would try to load it.
    QTest::newRow("--help with a Qt option")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("--help")}
        << 0 << QStringLiteral("Usage:") << QString();
    QTest::newRow("--bogus") << QStringList{QStringLiteral("--bogus")} << app::UsageError
                             << QString() << QStringLiteral("raffle: Unknown option 'bogus'.");
    // A check of a journal that is not there: answered, with no display.
    QTest::newRow("--verify of a missing journal")
        << QStringList{QStringLiteral("--verify"), QStringLiteral("/nonexistent/2026-12-16T20-15-03.jsonl")}
        << 2 << QString() << QStringLiteral("无法读取抽奖记录");
    // What is no journal to read is said to be so (2), never a crash (1)
    // nor a clean bill (0).
    QTest::newRow("--verify of a device")
        << QStringList{QStringLiteral("--verify"), QStringLiteral("/dev/zero")} << 2 << QString()
        << QStringLiteral("无法读取抽奖记录");
    // Static because the rows run after this function has returned. A local folder would be
    // deleted by then, and the empty-journal row would meet a missing file instead.
    static QTemporaryDir scratch;
    const QString empty = scratch.filePath(QStringLiteral("2026-12-16T20-15-03.jsonl"));
    // The unnamed file object creates the file and closes it at the end of the statement, leaving
    // zero bytes on disk.
    QFile(empty).open(QIODevice::WriteOnly);
    QTest::newRow("--verify of an empty journal") << QStringList{QStringLiteral("--verify"), empty}
                                                  << 2 << QString() << QStringLiteral("是空的");
    QTest::newRow("--verify with nothing to check")
        << QStringList{QStringLiteral("--verify")} << app::UsageError << QString()
        << QStringLiteral("--verify needs the journal to check.");
}

void TestCommandLine::programWithoutDisplay()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    // No display of any kind, and no platform chosen for Qt: had the program
    // reached for the window system, it would fail to start.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The rest of the environment is kept, since the program may need such things as library paths
    // to start.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY"})
        env.remove(QLatin1String(name));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(RAFFLE_PROGRAM), args);
    // The wait also fails when the program could not be started. The limit of 30 seconds matters
    // for /dev/zero, which has no end: a program reading it to the end would never finish by
    // itself.
    QVERIFY2(program.waitForFinished(30000), "the program did not end by itself");
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    const QString stdOut = QString::fromUtf8(program.readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitCode(), exitCode);
    if (out.isEmpty())
        QVERIFY2(stdOut.isEmpty(), qPrintable(stdOut));
    else
        QVERIFY2(stdOut.contains(out), qPrintable(stdOut));
    if (err.isEmpty())
        QVERIFY2(stdErr.isEmpty(), qPrintable(stdErr));
    else
        QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
}

// Runs on a QCoreApplication, so this suite needs no display either, while QProcess still gets the
// application object it expects.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
