#pragma once

#include "ui/stagescreen.h"

#include <QString>
#include <QStringList>

namespace app {

// The program's name and version as --version and the desktop show them;
// the version is the build's project version.
void setIdentity();

// What the command line asks of this start. Options that change how the
// program runs become fields here.
struct CommandLine
{
    // The program ends at once, before any window: after help, the version
    // or a mistake in the options.
    bool exitNow = false;
    int exitCode = 0;
    // For standard output when the exit code is 0, standard error otherwise.
    QString message;

    // Whether to keep a draw journal, and where; an empty folder means the
    // user's application data folder.
    bool journal = true;
    QString journalDir;

    // --stage: where the audience's stage goes.
    StageChoice stage;

    // --verify JOURNAL [LIST]: the journal is checked, and the program ends
    // with the check's exit code, without a window.
    bool verify = false;
    QString verifyJournal;
    QString verifyList;
};

// Exit code for a command line the program does not understand.
constexpr int UsageError = 2;

// Reads the arguments as the program got them, the program's path first.
// Needs an application object for the usage line, but no display: it runs
// before the window system is touched.
CommandLine parseCommandLine(const QStringList &arguments);

} // namespace app
