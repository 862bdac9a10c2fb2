#include "dialogs.h"
#include "journal.h"
#include "main.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QStandardPaths>
#include <QStyleFactory>

#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char *argv[])
{
    try {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("raffle"));

        QCommandLineParser parser;
        const QCommandLineOption journalDir(QStringLiteral("journal-dir"),
                                            QStringLiteral("Write the draw journal into DIR."),
                                            QStringLiteral("DIR"));
        const QCommandLineOption noJournal(QStringLiteral("no-journal"),
                                           QStringLiteral("Keep no draw journal."));
        parser.addOptions({journalDir, noJournal});
        parser.process(app);

        // One look on every desktop, so the design colours hold.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        plat::setProgramTitle(QStringLiteral("抽奖平台"));

        std::unique_ptr<journal::DrawJournal> journal;
        if (!parser.isSet(noJournal)) {
            const QString folder = parser.isSet(journalDir)
                                       ? parser.value(journalDir)
                                       : QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                                             .filePath(QStringLiteral("journal"));
            journal = std::make_unique<journal::DrawJournal>(folder);
            journal->programStarted(QCoreApplication::applicationVersion());
        }

        int rc = 0;
        {
            TForm1 form;
            form.setJournal(journal.get());
            form.show();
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
