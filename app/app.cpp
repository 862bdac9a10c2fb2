#include "dialogs.h"
#include "main.h"

#include <QApplication>
#include <QStyleFactory>

#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    try {
        QApplication app(argc, argv);
        QApplication::setApplicationName(QStringLiteral("raffle"));
        // One look on every desktop, so the design colours hold.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        plat::setProgramTitle(QStringLiteral("抽奖平台"));

        TForm1 form;
        form.show();
        return QApplication::exec();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "raffle: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "raffle: start-up failed\n");
    }
    return 1;
}
