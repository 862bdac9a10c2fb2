#include "app/commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

namespace app {

void setIdentity()
{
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
    return exitWith(UsageError, QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n").arg(name, what));
}

} // namespace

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
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(journalDir);
    parser.addOption(noJournal);
    for (const QtOption &qt : QtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.name));
        if (qt.takesValue)
            option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(help))
        return exitWith(0, parser.helpText());
    if (parser.isSet(version))
        return exitWith(0, QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                          QCoreApplication::applicationVersion()));
    const QStringList extra = parser.positionalArguments();
    if (!extra.isEmpty())
        return usageError(QStringLiteral("Unexpected argument '%1'.").arg(extra.first()));
    if (parser.isSet(journalDir) && parser.value(journalDir).isEmpty())
        return usageError(QStringLiteral("The journal folder must not be empty."));

    CommandLine options;
    options.journal = !parser.isSet(noJournal);
    options.journalDir = parser.value(journalDir);
    return options;
}

} // namespace app
