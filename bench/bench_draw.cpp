// Prints the figures the draw depends on: the cost of one worker turn as
// the participant list grows, the memory the rolling list takes per line,
// and what loading and editing a large participant list costs.
//
//   ./build/bench/raffle_bench

#include "compactlines.h"
#include "linemirror.h"
#include "logmemo.h"
#include "listmemo.h"
#include "pick.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextCursor>

#include <cstdio>
#include <fstream>

namespace {

QString participant(int k)
{
    return QString::number(13000000000LL + k);
}

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * 4;
}

// One turn of the rolling worker without its sleep and its queued display
// call: count, fresh pick, read the picked line.
void turnCost()
{
    std::printf("worker turn (count + reseeded pick + line read), mean of 20000 turns:\n");
    for (const int n : {10, 1000, 1000000}) {
        QString text;
        for (int k = 0; k < n; ++k)
            text += participant(k) + QStringLiteral("\r\n");
        plat::LineMirror mirror;
        mirror.publish(plat::LineTable::parse(text));

        const int turns = 20000;
        qsizetype sink = 0;
        QElapsedTimer timer;
        timer.start();
        for (int t = 0; t < turns; ++t) {
            const int count = mirror.count();
            const auto index = static_cast<int>(draw::freshPick(static_cast<std::uint32_t>(count)));
            sink += mirror.line(index).size();
        }
        const double ns = double(timer.nsecsElapsed()) / turns;
        std::printf("  n = %7d: %8.0f ns per turn%s\n", n, ns, sink < 0 ? "!" : "");
    }
}

void rollingListMemory()
{
    const int lines = 2880000; // eight hours at a hundred picks a second
    plat::CompactLines store;
    for (int k = 0; k < lines; ++k)
        store.append(participant(k % 5000));
    std::printf("rolling list storage: %d lines of 11 digits take %.1f MiB, %.1f bytes a line\n",
                lines, store.memoryUsed() / 1048576.0, double(store.memoryUsed()) / lines);

    plat::LogMemo memo;
    memo.resize(265, 505);
    QElapsedTimer timer;
    timer.start();
    const int appends = 100000;
    for (int k = 0; k < appends; ++k)
        memo.append(participant(k));
    std::printf("rolling list append (no paint): %.2f us each over %d appends\n",
                double(timer.nsecsElapsed()) / appends / 1000.0, appends);
}

void participantList()
{
    const int n = 1000000;
    QString text;
    text.reserve(n * 13);
    for (int k = 0; k < n; ++k)
        text += participant(k) + QStringLiteral("\r\n");

    plat::ListMemo memo;
    plat::LineMirror mirror;
    memo.attachMirror(&mirror);
    memo.resize(289, 611);
    memo.show();
    const long before = residentKiB();
    QElapsedTimer timer;
    timer.start();
    memo.setText(text);
    QApplication::processEvents();
    std::printf("participant list of %d lines: loaded in %lld ms, %.0f MiB resident more\n", n,
                timer.elapsed(), (residentKiB() - before) / 1024.0);

    timer.restart();
    memo.setCursorPosition({n / 2, 0});
    memo.insertPlainText(QStringLiteral("x"));
    std::printf("  one keystroke in the middle, with the worker's copy updated: %.2f ms\n",
                timer.nsecsElapsed() / 1e6);

    timer.restart();
    memo.removeEqual(participant(n / 3));
    std::printf("  recording a winner (remove every equal line): %lld ms\n", timer.elapsed());
    std::printf("  worker's copy agrees: %s\n", mirror.count() == memo.count() ? "yes" : "NO");
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    turnCost();
    rollingListMemory();
    participantList();
    return 0;
}
