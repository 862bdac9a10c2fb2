// What a rolling draw costs the machine: the CPU time of the whole program
// (the window's thread, the worker and Qt's own) over 10 s of a manual draw
// with the eight sample entries, as a percentage of one core. It runs on the
// X server it is given, as the program does; rolling_cpu.sh starts one with
// a window manager at the screen size asked for.
//
// Prints "FIGURE rolling_cpu_pct<TAG> <value> %", TAG from the first
// argument ("" or "_4k"), and for a person reading along the picks shown a
// second and the painting passes the window made.
//
// With RAFFLE_BENCH_ENTRIES=N set, the draw rolls over N entries of a
// Chinese name and a mobile number instead, nearly every pick one not
// shown before.

#include "app/startup.h"
#include "platform/widgets/framepacer.h"
#include "ui/mainwindow.h"
#include "ui/stagewindow.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int Seconds = 10;

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "raffle_bench_rolling: %s\n", what);
    std::exit(1);
}

} // namespace

int main(int argc, char *argv[])
{
    const QByteArray tag = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    QApplication app(argc, argv);
    prepareApplication();

    MainWindow form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form, 10000))
        fail("the window was not shown");
    QTest::qWait(1000);

    if (const int entries = qEnvironmentVariableIntValue("RAFFLE_BENCH_ENTRIES"); entries > 0) {
        const QString family = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
        const QString given = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超霞平刚桂");
        QStringList lines;
        for (int i = 0; i < entries; ++i) {
            lines << QString(family.at(i % family.size())) + given.at((i / 7) % given.size()) +
                         given.at((i / 3) % given.size()) +
                         QStringLiteral(" 1%1").arg(3800000000LL + i * 7919LL % 1000000000LL);
        }
        form.participantList()->setText(lines.join(QLatin1Char('\n')));
    }
    form.prizeSelector()->setCurrentIndex(0);
    form.startButton()->click();
    if (!form.session().isRolling())
        fail("the draw did not start");
    QTest::qWait(1000);

    // With a second screen, the audience's stage rolls there too.
    const StageWindow *stage = form.stage() && form.stage()->isVisible() ? form.stage() : nullptr;
    if (QGuiApplication::screens().size() > 1 && !stage)
        fail("two screens, and no stage on the second");
    const auto *pacer = form.findChild<plat::FramePacer *>();
    const auto *stagePacer = stage ? stage->findChild<plat::FramePacer *>() : nullptr;
    const qint64 passesBefore = pacer ? pacer->passes() : 0;
    const qint64 stagePassesBefore = stagePacer ? stagePacer->passes() : 0;
    const int picksBefore = form.rollingList()->count();
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(Seconds * 1000);
    const double cpu = processCpuSeconds() - cpuBefore;
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const int picks = form.rollingList()->count() - picksBefore;
    const qint64 passes = pacer ? pacer->passes() - passesBefore : -1;
    const qint64 stagePasses = stagePacer ? stagePacer->passes() - stagePassesBefore : -1;

    form.startButton()->click(); // the winner
    QCoreApplication::processEvents();
    if (form.session().isRolling() || picks <= 0)
        fail("the draw did not roll");
    const QString last = form.rollingList()->line(form.rollingList()->count() - 1);
    if (form.pickField()->text() != last ||
        form.resultsBox()->line(form.resultsBox()->count() - 1) != last)
        fail("the winner is not the last pick shown");

    std::printf("  %.0f picks a second, %.0f painting passes a second, %.2f ms of CPU a pick\n",
                picks / seconds, passes / seconds, cpu * 1e3 / picks);
    if (stage)
        std::printf("  the stage, %dx%d: %.0f painting passes a second\n", stage->width(),
                    stage->height(), stagePasses / seconds);
    std::printf("FIGURE rolling_cpu_pct%s %.1f %%\n", tag.constData(), 100.0 * cpu / seconds);
    return 0;
}
