#include "app/commandline.h"
#include "app/startup.h"
#include "journal/journal.h"
#include "journal/verify.h"
#include "platform/os/console.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char *argv[])
{
    try {
        app::CommandLine options;
        {
            // Help, the version and mistakes on the command line are answered
            // before the window system is asked for: in a terminal with no
            // display there would be none to connect to.
            QCoreApplication early(argc, argv);
            // Set for the process: the application made next keeps it.
            app::setIdentity();
            options = app::parseCommandLine(QCoreApplication::arguments());
            if (options.exitNow) {
                plat::os::printToConsole(options.message, options.exitCode != 0);
                return options.exitCode;
            }
            // A check of a journal needs no display either.
            if (options.verify) {
                const journal::Verdict verdict = journal::verifyJournal(options.verifyJournal, options.verifyList);
                if (!verdict.report.isEmpty())
                    plat::os::printToConsole(verdict.report, false);
                if (!verdict.fault.isEmpty())
                    plat::os::printToConsole(verdict.fault, true);
                return verdict.code;
            }
        }

        QApplication app(argc, argv);
        prepareApplication();

        JournalStart start;
        if (options.journal)
            start = openJournal(!options.journalDir.isEmpty()
                                    ? options.journalDir
                                    : QDir(QStandardPaths::writableLocation(
                                               QStandardPaths::AppLocalDataLocation))
                                          .filePath(QStringLiteral("journal")));
        journal::DrawJournal *journal = start.journal.get();

        int rc = 0;
        {
            MainWindow form;
            form.setJournal(journal);
            form.show();
            form.setStageChoice(options.stage);
            offerLastEvent(form, start.lastEvent);
            rc = QApplication::exec();
        }
        if (journal)
            journal->programEnded();
        return rc;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "raffle: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "raffle: start-up failed\n");
    }
    return 1;
}
