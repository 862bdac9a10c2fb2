#include "app/startup.h"

#include "data/programicon.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/qttexts.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>

void prepareApplication()
{
    // Every window, message box and dialog carries the program's icon;
    // the desktop matches the windows to the installed desktop entry.
    QApplication::setWindowIcon(programIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral(RAFFLE_APP_ID));
    // One look on every desktop, so the design colours hold.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    plat::setProgramTitle(QStringLiteral("抽奖平台"));
    // Without the file the program still works, with English labels in
    // Qt's dialogs; say why on the way in rather than refuse to start.
    if (!plat::loadChineseQtTexts())
        std::fprintf(stderr, "raffle: %s is missing; Qt's own texts stay English\n",
                     qPrintable(plat::chineseQtTextsFile()));
}

JournalStart openJournal(const QString &folder)
{
    JournalStart start;
    start.lastEvent = journal::readLastEvent(folder, QString());
    start.journal = std::make_unique<journal::DrawJournal>(folder);
    start.journal->programStarted(QCoreApplication::applicationVersion());
    return start;
}

void offerLastEvent(MainWindow &window, const std::optional<journal::LastEvent> &event)
{
    if (!event || !event->unsaved)
        return;
    QTimer::singleShot(0, &window, [&window, event = *event] { window.offerRestore(event); });
}
