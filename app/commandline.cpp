/*
 * Turns the program's arguments into one CommandLine value for main to act on; nothing here prints
 * or ends the process. The identity has to be set first, because the usage and version texts read
 * the name and version back from QCoreApplication. Parsing ends in one of three results: a message
 * with an exit code, a journal check, or the settings for a normal start. Help, version and every
 * mistake take the first form, so main needs a single early exit for them.
 */
#include "app/commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

namespace app {

void setIdentity()
{
    // The name is also part of the path QStandardPaths gives for the application data folder,
    // where main puts the journal by default: changing it moves that folder.
    QCoreApplication::setApplicationName(QStringLiteral("raffle"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RAFFLE_VERSION));
}

namespace {

// The options every Qt program takes, which QApplication reads and removes
// from the arguments after this parse: a session manager restarts programs
// with -session, and operators may ask for -style or -platform. They are
// accepted here so they reach Qt, and left out of the help.
struct QtOption
{
    const char *name;
    // Must match Qt's own use of the option. Were it false for style, "-style fusion" would leave
    // "fusion" as a positional argument, and the parse would refuse it.
    bool takesValue;
};
constexpr QtOption QtOptions[] = {
    {"platform", true},     {"platformpluginpath", true}, {"platformtheme", true},
    {"plugin", true},       {"qwindowgeometry", true},    {"qwindowicon", true},
    {"qwindowtitle", true}, {"reverse", false},           {"session", true},
    {"display", true},      {"geometry", true},           {"style", true},
    {"stylesheet", true},   {"widgetcount", false},
};

CommandLine exitWith(int code, const QString &message)
{
    CommandLine options;
    options.exitNow = true;
    options.exitCode = code;
    options.message = message;
    return options;
}

CommandLine usageError(const QString &what)
{
    const QString name = QCoreApplication::applicationName();
    // Both texts go in through one arg call, so a "%1" the operator typed inside the message is
    // not replaced in its turn.
    return exitWith(UsageError, QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(name, what));
}

} // namespace

// The order of the checks decides the answer: an unknown option is an error even beside --help,
// help wins over version, and both win over --verify.
CommandLine parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "抽奖平台：活动现场的全屏抽奖程序。\nA full-screen prize draw for live events."));
    // Qt's own options are single-dash words (-style fusion), not bundles of
    // one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Qt's stock help option would also offer --help-all, which lists Qt's
    // own options and ends the program from inside the parser.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("显示本帮助后退出 / Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("显示版本后退出 / Show the version and exit."));
    const QCommandLineOption journalDir(
        QStringLiteral("journal-dir"),
        QStringLiteral("抽奖记录写入 DIR / Write the draw journal into DIR."), QStringLiteral("DIR"));
    const QCommandLineOption noJournal(QStringLiteral("no-journal"),
                                       QStringLiteral("不写抽奖记录 / Keep no draw journal."));
    const QCommandLineOption verify(
        QStringLiteral("verify"),
        QStringLiteral("核对抽奖记录 JOURNAL 后退出：每次抽奖的名单与保存的名单（或给出的名单文件 LIST）"
                       "是否相符，每位中奖者是否在名单中，有无重复中奖。相符时退出码为 0，否则为 1 / "
                       "Check the journal JOURNAL against the lists kept beside it (or against the "
                       "participant file LIST) and exit: 0 when every draw checks out, 1 at the first fault."));
    // With "auto" as the default value, the stage is parsed the same way whether or not the option
    // was given.
    const QCommandLineOption stage(
        QStringLiteral("stage"),
        QStringLiteral("观众屏幕：auto（默认，有第二个屏幕时在其上全屏显示抽奖）、off（不显示）或屏幕编号 N"
                       "（按系统列出的顺序，从 1 起）。在主窗口按 F12 显示或隐藏 / "
                       "The audience's stage: auto (the default: full screen on a second screen "
                       "when there is one), off, or screen N in the system's order, from 1. "
                       "F12 in the window shows and hides it."),
        QStringLiteral("auto|off|N"), QStringLiteral("auto"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(journalDir);
    parser.addOption(noJournal);
    parser.addOption(stage);
    parser.addOption(verify);
    // This only feeds the help text. The parser accepts any number of positional arguments, so
    // they are counted below.
    parser.addPositionalArgument(
        QStringLiteral("JOURNAL [LIST]"),
        QStringLiteral("与 --verify 一起：要核对的抽奖记录，及公布的名单文件（可不给）/ "
                       "With --verify: the journal to check, and the published participant file if given."),
        QStringLiteral("[--verify JOURNAL [LIST]]"));
    for (const QtOption &qt : QtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.name));
        // A value name is what makes the parser take a value for the option; without one it is a
        // plain switch.
        if (qt.takesValue)
            option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    // parse reports a mistake by returning false, where process would print it and end the program
    // itself.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(help))
        return exitWith(0, parser.helpText());
    if (parser.isSet(version))
        return exitWith(0, QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                          QCoreApplication::applicationVersion()));
    const QStringList extra = parser.positionalArguments();
    // --verify is a switch, and its files are the positional arguments. This branch returns before
    // the journal and stage options are read, so they have no effect on a check.
    if (parser.isSet(verify)) {
        if (extra.isEmpty())
            return usageError(QStringLiteral("--verify needs the journal to check."));
        if (extra.size() > 2)
            return usageError(QStringLiteral("Unexpected argument '%1'.").arg(extra[2]));
        CommandLine options;
        options.verify = true;
        options.verifyJournal = extra[0];
        // value gives an empty string when no LIST was named, where indexing would run past the
        // end.
        options.verifyList = extra.value(1);
        return options;
    }
    if (!extra.isEmpty())
        return usageError(QStringLiteral("Unexpected argument '%1'.").arg(extra.first()));
    // An empty folder in CommandLine means the default one, so "--journal-dir=" would quietly
    // write there. isSet tells it from the option being absent, which also reads as empty.
    if (parser.isSet(journalDir) && parser.value(journalDir).isEmpty())
        return usageError(QStringLiteral("The journal folder must not be empty."));

    const std::optional<StageChoice> choice = StageChoice::parse(parser.value(stage));
    if (!choice)
        return usageError(QStringLiteral("--stage takes auto, off or a screen's number from 1, not '%1'.")
                              .arg(parser.value(stage)));

    CommandLine options;
    options.stage = *choice;
    options.journal = !parser.isSet(noJournal);
    // Empty when the option was not given. With --no-journal main never looks at it.
    options.journalDir = parser.value(journalDir);
    return options;
}

} // namespace app
