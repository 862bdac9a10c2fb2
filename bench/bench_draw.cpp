// What a million participants cost, measured on the real window on Qt's
// offscreen platform: importing a list, recording a winner, one turn of the
// rolling worker, the rolling list over a whole event, and how the window
// keeps up while a list is imported and while the operator types during a
// draw.
//
//   ./benchmark        (builds this, then runs ./build/bench/raffle_bench)
//   ./benchmark import (the text import's figures alone; also xlsx, record,
//                       journal, save)
//
// Each figure is printed on a line of its own as "FIGURE <key> <value> <unit>";
// the other lines are for a person reading along. The participant file is
// made here, in a temporary folder: a million lines in code page 936 with
// CR LF breaks, each a name of two or three Chinese characters, a space and
// an 11-digit mobile number, some lines repeated.

#include "draw/resultsfile.h"
#include "draw/pick.h"
#include "draw/resultslist.h"
#include "draw/resultsworkbook.h"
#include "draw/rollingworker.h"
#include "journal/journal.h"
#include "platform/core/errors.h"
#include "platform/core/formats/participantfile.h"
#include "platform/core/formats/textencoding.h"
#include "platform/core/formats/textfile.h"
#include "platform/core/lines/linemirror.h"
#include "platform/core/lines/linestore.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int Participants = 1000000;

void figure(const char *key, double value, int decimals, const char *unit)
{
    std::printf("FIGURE %s %.*f %s\n", key, decimals, value, unit);
    std::fflush(stdout);
}

void say(const char *format, auto... args)
{
    std::printf(format, args...);
    std::fflush(stdout);
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "raffle_bench: %s\n", what);
    std::exit(1);
}

long statusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == field) {
            long kib = 0;
            status >> kib;
            return kib;
        }
    }
    return 0;
}

long residentKiB()
{
    return statusKiB("VmRSS:");
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void waitMs(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The participant file, written as it is made so that making it costs the
// process no memory worth speaking of.
void writeParticipants(const QString &path, int lines, std::uint32_t seed)
{
    static const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢"
                                                   "宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏"
                                                   "吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹"
                                                   "孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱"
                                                   "严覃武戴莫孔向汤");
    static const QString given = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超兰霞平刚桂华"
                                                "玉萍红娥玲芬建国志文斌辉鹏宇浩然晨子轩梓涵"
                                                "欣怡佳琪雨萱");
    static const char prefixes[] = "3456789";
    std::mt19937 rng(seed);
    QStringEncoder gbk("GB18030");
    if (!gbk.isValid())
        fail("no GB18030 encoder (Qt without ICU)");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail("cannot write the participant file");
    std::vector<QByteArray> recent(4096);
    QByteArray buffer;
    buffer.reserve(1 << 20);
    for (int k = 0; k < lines; ++k) {
        QByteArray line;
        if (k >= int(recent.size()) && rng() % 50 == 0) {
            line = recent[rng() % recent.size()]; // a participant listed twice
        } else {
            QString name(1, surnames[rng() % surnames.size()]);
            for (int g = 1 + int(rng() % 2); g > 0; --g)
                name += given[rng() % given.size()];
            char number[16];
            std::snprintf(number, sizeof number, "1%c%09u", prefixes[rng() % 7],
                          unsigned(rng() % 1000000000u));
            line = gbk.encode(name + u' ' + QLatin1String(number));
        }
        recent[k % recent.size()] = line;
        buffer += line;
        buffer += "\r\n";
        if (buffer.size() > (1 << 20) - 64) {
            out.write(buffer);
            buffer.clear();
        }
    }
    out.write(buffer);
    if (!out.flush())
        fail("cannot write the participant file");
}

double iconvSeconds(const QString &path)
{
    const std::string command =
        "iconv -f GB18030 -t UTF-8 '" + path.toStdString() + "' | wc -l > /dev/null";
    QElapsedTimer timer;
    timer.start();
    if (std::system(command.c_str()) != 0)
        fail("iconv failed");
    return double(timer.nsecsElapsed()) / 1e9;
}

// The previous list goes, and the open dialog takes the file's name, as
// the operator confirms it.
void prepareImport(MainWindow &form, const QString &path)
{
    form.onClearClicked();
    form.participantList()->viewport()->repaint();
    QCoreApplication::processEvents();
    form.openDialog()->setFileName(path);
    if (form.openDialog()->fileName() != path)
        fail("the open dialog did not take the file name");
}

// The open dialog's confirmation: the file is read off the window's thread,
// and the window's event loop runs until the lines are set in the list.
void runImport(MainWindow &form)
{
    QEventLoop loop;
    QObject::connect(&form, &MainWindow::importFinished, &loop, &QEventLoop::quit);
    form.importChosenFile();
    loop.exec();
}

// The real import: from the confirmation until the file is read, decoded
// and set into the participant list, which is then laid out and painted once.
double importSeconds(MainWindow &form, const QString &path)
{
    prepareImport(form, path); // untimed
    QElapsedTimer timer;
    timer.start();
    runImport(form);
    form.participantList()->viewport()->repaint();
    return double(timer.nsecsElapsed()) / 1e9;
}

// A 5 ms timer on the window's thread that keeps its longest wait: how long
// the window went without answering while it ran.
class Heartbeat
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_worst = std::max(m_worst, now - m_last);
            m_last = now;
        });
        m_clock.start();
    }
    void start()
    {
        m_last = m_clock.nsecsElapsed();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    double worstMs() const { return m_worst / 1e6; }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

// How the window's thread keeps up during a million-row import through the
// real window: the longest wait of a 5 ms timer there, from the confirmation
// until the list is set and its new lines painted, over three imports.
double importHeartbeatMs(MainWindow &form, const QString &path, const char *what)
{
    Heartbeat heartbeat;
    for (int round = 0; round < 3; ++round) {
        prepareImport(form, path);
        QEventLoop loop;
        // The beats go on a little after the list is set: its painting counts.
        QObject::connect(&form, &MainWindow::importFinished, &loop,
                         [&loop] { QTimer::singleShot(100, &loop, &QEventLoop::quit); });
        heartbeat.start();
        form.importChosenFile();
        loop.exec();
        heartbeat.stop();
        if (form.participantList()->count() != Participants)
            fail("the import during the heartbeat has the wrong length");
    }
    say("  %s import, 3 runs: the 5 ms heartbeat's longest wait %.1f ms\n", what,
        heartbeat.worstMs());
    return heartbeat.worstMs();
}

void importFigures(MainWindow &form, const QString &path)
{
    const long before = residentKiB();
    const long peakBefore = statusKiB("VmHWM:");
    std::vector<double> ratios, imports, iconvs;
    for (int round = 0; round < 7; ++round) {
        const double reference = iconvSeconds(path);
        const double import = importSeconds(form, path);
        if (round == 0) {
            say("  resident after the first import: %.0f MB more (peak on the way %.0f MB more)\n",
                (residentKiB() - before) * 1024.0 / 1e6,
                (statusKiB("VmHWM:") - peakBefore) * 1024.0 / 1e6);
            figure("import_mb", (residentKiB() - before) * 1024.0 / 1e6, 0, "MB");
        }
        iconvs.push_back(reference);
        imports.push_back(import);
        ratios.push_back(import / reference);
    }
    if (form.participantList()->count() != Participants)
        fail("the imported list has the wrong length");
    say("  iconv | wc -l: median %.1f ms; import: median %.1f ms (each of 7 runs, in turn)\n",
        median(iconvs) * 1e3, median(imports) * 1e3);
    figure("import_ratio", median(ratios), 2, "times");
}

// The participant file read and split into lines below the window, as the
// import runs it off the window's thread, and what handing the lines to
// Memo1 then costs the window's thread: a million entries in place of a
// million others, laid out and painted once.
void participantFileFigures(MainWindow &form, const QString &path)
{
    std::vector<double> ratios, reads, sets;
    for (int round = 0; round < 7; ++round) {
        const double reference = iconvSeconds(path);
        QElapsedTimer timer;
        timer.start();
        const plat::ParticipantFile file = plat::readParticipantFile(path);
        const double read = double(timer.nsecsElapsed()) / 1e9;
        if (file.lines->count() != Participants)
            fail("the participant file was read with the wrong length");
        reads.push_back(read);
        ratios.push_back(read / reference);

        QCoreApplication::processEvents();
        timer.restart();
        form.participantList()->setLines(file.lines);
        form.participantList()->viewport()->repaint();
        sets.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (form.participantList()->count() != Participants)
            fail("Memo1 did not take the lines");
    }
    say("  readParticipantFile alone: median %.1f ms, %.2f times iconv | wc -l (7 runs, in turn);\n"
        "  its lines set into Memo1 in place of as many: median %.1f ms, worst %.1f ms\n",
        median(reads) * 1e3, median(ratios), median(sets),
        *std::max_element(sets.begin(), sets.end()));
    figure("participant_read_ms", median(reads) * 1e3, 1, "ms");
    figure("participant_read_ratio", median(ratios), 2, "times");
    figure("participant_set_ms", *std::max_element(sets.begin(), sets.end()), 1, "ms");

    // Called off from the window's thread at points across the read: how
    // long until the reading thread has given up.
    std::vector<double> cancels;
    for (const int at : {20, 100, 200, 400, 600, 750, 850, 950}) {
        plat::ReadControl control;
        std::atomic<bool> cancelled{false};
        std::thread reader([&] {
            try {
                plat::readParticipantFile(path, &control);
            } catch (const plat::Cancelled &) {
                cancelled = true;
            }
        });
        while (control.perMille() < at)
            std::this_thread::yield();
        QElapsedTimer timer;
        timer.start();
        control.cancel();
        reader.join();
        if (cancelled)
            cancels.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    if (cancels.empty())
        fail("no read was called off");
    say("  called off at %zu points across the read: ended after at worst %.1f ms\n",
        cancels.size(), *std::max_element(cancels.begin(), cancels.end()));
    figure("participant_cancel_ms", *std::max_element(cancels.begin(), cancels.end()), 1, "ms");
}

void recordFigures(MainWindow &form)
{
    form.prizeSelector()->setCurrentIndex(0); // a prize: 一等奖
    std::vector<double> times;
    for (int draw = 0; draw < 7; ++draw) {
        form.startButton()->click(); // a manual draw starts
        waitMs(60);
        const int before = form.participantList()->count();
        QElapsedTimer timer;
        timer.start();
        form.startButton()->click(); // ... and stops: its winner is recorded
        form.participantList()->viewport()->repaint();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (form.participantList()->count() >= before ||
            form.publishedParticipants().count() != form.participantList()->count())
            fail("recording a winner did not remove it everywhere");
    }
    say("  stop press to repainted list, 7 draws: median %.1f ms, worst %.1f ms (the end of the\n"
        "  worker, its pause cut short, included)\n",
        median(times), *std::max_element(times.begin(), times.end()));
    figure("record_ms", *std::max_element(times.begin(), times.end()), 1, "ms");

    // The stop's own share: the rolling flag cleared (the hidden button does
    // only that) to the worker's end, however far into its pause it was.
    std::vector<double> stops;
    for (int draw = 0; draw < 7; ++draw) {
        form.startButton()->click();
        waitMs(60 + 3 * draw); // a different point of the worker's pace each time
        const draw::RollingWorker *worker = form.session().worker();
        QElapsedTimer timer;
        timer.start();
        form.stopRollingButton()->click();
        while (!worker->isFinished())
            std::this_thread::yield();
        stops.push_back(double(timer.nsecsElapsed()) / 1e6);
        form.startButton()->click(); // records the last pick
    }
    say("  rolling flag cleared to the worker's end, 7 draws: median %.2f ms, worst %.2f ms\n",
        median(stops), *std::max_element(stops.begin(), stops.end()));
    figure("stop_ms", *std::max_element(stops.begin(), stops.end()), 2, "ms");
}

// One turn of the worker as it runs, less its pause: the list's current
// state taken, a freshly seeded pick with its line, and the pick handed to
// the UI thread queued.
double turnNs(const plat::LineMirror &mirror, QObject *receiver, int turns)
{
    const std::atomic<bool> rolling{false};
    draw::RollingWorker worker(mirror, rolling); // never started: its signal carries the picks
    QObject::connect(
        &worker, &draw::RollingWorker::picked, receiver,
        [](const QString &text) { Q_UNUSED(text); }, Qt::QueuedConnection);
    draw::EntropySource entropy;
    QElapsedTimer timer;
    timer.start();
    for (int t = 0; t < turns; ++t) {
        const draw::Pick pick = draw::RollingWorker::pickFrom(mirror.table(), entropy);
        emit worker.picked(draw::RollingWorker::shown(pick.text));
    }
    const double ns = double(timer.nsecsElapsed()) / turns;
    QCoreApplication::processEvents(); // the queued calls, untimed
    return ns;
}

// The list's part of a turn alone: its current state taken and a line read
// at a spread of indexes, as random picks land.
double readNs(const plat::LineMirror &mirror, int reads)
{
    const int n = mirror.count();
    qsizetype sink = 0;
    QElapsedTimer timer;
    timer.start();
    for (int t = 0; t < reads; ++t) {
        const auto list = mirror.table();
        sink += list->line(int((std::int64_t(t) * 2654435761u) % std::max(1, n))).size() +
                list->count();
    }
    const double ns = double(timer.nsecsElapsed()) / reads;
    return sink < 0 ? -ns : ns;
}

void turnFigures(MainWindow &form)
{
    plat::LineMirror small;
    small.publish(
        plat::LineTable::parse(QStringLiteral("13800138000\r\n13912345678\r\n张三\r\n李四\r\n"
                                              "王五\r\n赵六\r\n孙七\r\n周八\r\n吴九\r\n郑十\r\n")));
    const plat::LineMirror &large = form.publishedParticipants();
    if (small.count() != 10 || large.count() < Participants - 100)
        fail("the lists for the worker turn are not what they should be");
    QObject receiver;
    std::vector<double> atTen, atMillion;
    for (int round = 0; round < 9; ++round) {
        atTen.push_back(turnNs(small, &receiver, 20000));
        atMillion.push_back(turnNs(large, &receiver, 20000));
    }
    std::vector<double> readTen, readMillion;
    for (int round = 0; round < 9; ++round) {
        readTen.push_back(readNs(small, 200000));
        readMillion.push_back(readNs(large, 200000));
    }
    say("  one worker turn without its pause: %.0f ns at 10, %.0f ns at %d participants\n"
        "  (of which the list taken and the line read: %.0f ns and %.0f ns)\n",
        median(atTen), median(atMillion), large.count(), median(readTen), median(readMillion));
    figure("turn_ratio", median(atMillion) / median(atTen), 2, "times");
}

// Mean time of one repaint of the rolling list, as each pick has.
double repaintUs(plat::LogMemo *memo, int times)
{
    QElapsedTimer timer;
    timer.start();
    for (int k = 0; k < times; ++k)
        memo->viewport()->repaint();
    return double(timer.nsecsElapsed()) / times / 1e3;
}

void rollingFigures(MainWindow &form)
{
    constexpr int Picks = 2880000; // eight hours at a hundred picks a second
    constexpr int Window = 100000;
    plat::LogMemo *memo = form.rollingList();
    const plat::LineMirror &list = form.publishedParticipants();
    const int n = list.count();
    const int before = memo->count();
    const long residentBefore = residentKiB();
    const double paintFirst = repaintUs(memo, 500);
    double first = 0;
    double last = 0;
    QElapsedTimer timer;
    for (int k = 0; k < Picks; ++k) {
        const QString pick = list.line(int((std::int64_t(k) * 104729) % n));
        if (k < Window || k >= Picks - Window) {
            timer.start();
            memo->append(pick);
            (k < Window ? first : last) += double(timer.nsecsElapsed());
        } else {
            memo->append(pick);
        }
        // Each append queues a call of the scroll area's, which the event
        // loop runs between picks; here it runs every thousand picks.
        if (k % 1000 == 999)
            QCoreApplication::processEvents();
    }
    if (memo->count() != before + Picks)
        fail("the rolling list lost picks");
    const double bytes = (residentKiB() - residentBefore) * 1024.0 / Picks;
    const double paintLast = repaintUs(memo, 500);
    say("  %d picks: %.1f bytes of resident memory a line; an append took %.2f us over the\n"
        "  first %d, %.2f us over the last %d; a repaint %.0f us at the start, %.0f us at the "
        "end\n",
        Picks, bytes, first / Window / 1e3, Window, last / Window / 1e3, Window, paintFirst,
        paintLast);
    figure("rolling_bytes_per_line", bytes, 1, "bytes");
    figure("append_ratio", last / first, 2, "times");
}

void heartbeatFigures(MainWindow &form)
{
    plat::ListMemo *memo = form.participantList();
    memo->setFocus();
    memo->setCursorPosition({memo->count() / 2, 0});
    form.startButton()->click(); // a manual draw over the whole list
    if (!form.session().isRolling())
        fail("the draw did not start");

    Heartbeat heartbeat;

    // A fast typist: a key every 20 ms, an entry of eleven digits then
    // Enter, and now and then a name from the input method.
    const QString digits = QStringLiteral("13800138000");
    int keystrokes = 0;
    int behind = 0;
    QTimer typist;
    typist.setInterval(20);
    QObject::connect(&typist, &QTimer::timeout, [&] {
        const int k = keystrokes++;
        if (k % 25 == 24) {
            auto *event = new QInputMethodEvent(QString(), {});
            event->setCommitString(QStringLiteral("张三"));
            QCoreApplication::postEvent(memo, event);
        } else if (k % 12 == 11) {
            QCoreApplication::postEvent(
                memo, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, {}, QStringLiteral("\r")));
            QCoreApplication::postEvent(
                memo, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, {}, QStringLiteral("\r")));
        } else {
            const QChar c = digits[k % 12 % digits.size()];
            const auto key = Qt::Key(Qt::Key_0 + c.digitValue());
            QCoreApplication::postEvent(memo, new QKeyEvent(QEvent::KeyPress, key, {}, QString(c)));
            QCoreApplication::postEvent(memo,
                                        new QKeyEvent(QEvent::KeyRelease, key, {}, QString(c)));
        }
        // Once the keystroke is handled, the worker's view must show it.
        QMetaObject::invokeMethod(
            &form,
            [&form, memo, &behind] {
                const int line = memo->cursorPosition().block;
                if (form.publishedParticipants().count() != memo->count() ||
                    form.publishedParticipants().line(line) != memo->line(line))
                    ++behind;
            },
            Qt::QueuedConnection);
    });

    const int linesBefore = memo->count();
    QEventLoop loop;
    QTimer::singleShot(6000, &loop, &QEventLoop::quit);
    heartbeat.start();
    typist.start();
    loop.exec();
    typist.stop();
    heartbeat.stop();
    QCoreApplication::processEvents();
    form.startButton()->click(); // the draw ends with a winner
    if (memo->count() <= linesBefore || behind != 0) {
        say("  %d keystrokes, %d lines before, %d after, %d not seen by the worker\n", keystrokes,
            linesBefore, memo->count(), behind);
        fail("typing did not reach the list and the worker's view");
    }
    say("  %d keystrokes in 6 s during a draw over %d participants, each seen by the worker's "
        "view;\n"
        "  the 5 ms heartbeat's longest wait %.1f ms\n",
        keystrokes, linesBefore, heartbeat.worstMs());
    figure("heartbeat_max_ms", heartbeat.worstMs(), 1, "ms");
}

// Not a figure with a goal: the largest list the capacity is meant for.
void threeMillion(MainWindow &form, const QString &path)
{
    writeParticipants(path, 3 * Participants, 3);
    const qint64 size = QFileInfo(path).size();
    form.onClearClicked();
    form.participantList()->viewport()->repaint();
    const long before = residentKiB();
    const double seconds = importSeconds(form, path);
    say("3,000,000 participants (%.1f MB, under the %lld MiB capacity): imported in %.0f ms, "
        "%.0f MB more resident, %d lines\n",
        size / 1e6, plat::MemoCapacity / (1024 * 1024), seconds * 1e3,
        (residentKiB() - before) * 1024.0 / 1e6, form.participantList()->count());
}

// A million rows of a mobile number and a name in an Excel workbook, written
// by openpyxl, imported through the same confirmation as a text file.
// Returns the heartbeat's longest wait during its import.
double xlsxFigures(MainWindow &form, const QString &path)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    script.start(QStringLiteral(RAFFLE_PYTHON3),
                 {QStringLiteral(RAFFLE_WORKBOOKS_SCRIPT), QStringLiteral("--million"), path});
    if (!script.waitForFinished(-1) || script.exitStatus() != QProcess::NormalExit
        || script.exitCode() != 0)
        fail("make_workbooks.py could not write the million-row workbook");
    std::vector<double> imports;
    // The process's own CPU, so a loaded machine's waits are told apart.
    timespec cpuStart{}, cpuEnd{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuStart);
    for (int round = 0; round < 5; ++round)
        imports.push_back(importSeconds(form, path));
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpuEnd);
    const double cpu = double(cpuEnd.tv_sec - cpuStart.tv_sec) +
                       double(cpuEnd.tv_nsec - cpuStart.tv_nsec) / 1e9;
    if (form.participantList()->count() != Participants)
        fail("the imported workbook has the wrong length");
    say("  %d rows, %.1f MB as a workbook: import median %.0f ms (5 runs), %.0f ms of CPU each\n",
        Participants, QFileInfo(path).size() / 1e6, median(imports) * 1e3, cpu / 5 * 1e3);
    figure("xlsx_import_ms", median(imports) * 1e3, 0, "ms");
    return importHeartbeatMs(form, path, "workbook");
}

// What saving the results of a long evening costs the UI thread, which the
// save holds: ten thousand winners under fifty prizes, as a text file and as
// a workbook (its cells gathered, then written), median of 5 each.
void saveFigures(const QString &folder)
{
    draw::ResultsList results;
    const QDateTime start(QDate(2026, 12, 16), QTime(19, 0));
    for (int p = 0; p < 50; ++p) {
        const QString prize = QStringLiteral("第%1轮").arg(p + 1);
        results.addPrize(prize);
        for (int w = 0; w < 200; ++w)
            results.addWinner(QStringLiteral("张三丰 138%1").arg(p * 200 + w, 8, 10, QChar(u'0')), prize,
                              start.addSecs(p * 200 + w));
    }
    const QString when = QStringLiteral("2026/12/16 22:00:00");
    std::vector<double> text, cells, workbook;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer timer;
        timer.start();
        plat::writeFileBytes(folder + QStringLiteral("/结果.txt"),
                             plat::encodeText(draw::resultsFileText(when, results)));
        text.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        const plat::SheetWriter sheet = draw::resultsWorkbook(when, results);
        cells.push_back(double(timer.nsecsElapsed()) / 1e6);
        sheet.save(folder + QStringLiteral("/结果.xlsx"));
        workbook.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    say("  10000 winners: text file %.1f ms; workbook %.1f ms (%.0f KB), of which its cells on the\n"
        "  UI thread %.1f ms (medians of 5)\n",
        median(text), median(workbook), QFileInfo(folder + QStringLiteral("/结果.xlsx")).size() / 1e3,
        median(cells));
    figure("save_text_10k_ms", median(text), 1, "ms");
    figure("save_xlsx_10k_ms", median(workbook), 1, "ms");
    figure("save_xlsx_ui_10k_ms", median(cells), 1, "ms");
}

} // namespace

// What the journal costs the UI thread per winner of an automatic run: the
// winner and the next draw's start, with the list handed to the journal's
// thread, both only queued. Also how soon a winner is on disk, what the
// journal's thread spends on a draw's start (the first keeps the list, the
// next ones find it derives from the last), and how long reading the
// journal back for a restore takes.
void journalFigures(MainWindow &form, const QString &folder)
{
    auto journal = std::make_unique<journal::DrawJournal>(folder);
    if (journal->path().isEmpty())
        fail("the journal could not be created");
    const int n = form.participantList()->count();
    QElapsedTimer timer;
    timer.start();
    journal->drawStarted(true, QStringLiteral("一等奖"), QStringLiteral("20"), 10000,
                         form.publishedParticipants().table(), QStringLiteral("10"), 0);
    journal->flush();
    const double keptMs = double(timer.nsecsElapsed()) / 1e6;

    std::vector<double> queued, synced, derived;
    for (int k = 0; k < 20; ++k) {
        // As the draw records a winner: journaled, then off the list.
        const QString winner = form.participantList()->line(k);
        timer.restart();
        journal->winner(winner, k, n - k);
        const double winnerUs = double(timer.nsecsElapsed()) / 1e3;
        journal->flush();
        synced.push_back(double(timer.nsecsElapsed()) / 1e6);
        form.participantList()->removeEqual(winner);

        timer.restart();
        journal->drawStarted(true, QStringLiteral("一等奖"), QStringLiteral("20"), 10000,
                             form.publishedParticipants().table(), QStringLiteral("10"), k + 1);
        queued.push_back(winnerUs + double(timer.nsecsElapsed()) / 1e3);
        journal->flush();
        derived.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const QString path = journal->path();
    journal.reset();
    say("  UI thread per winner (the winner and the next draw's start queued): median %.1f us,\n"
        "  worst %.1f us; a winner synced to disk after at worst %.1f ms. Off the UI thread:\n"
        "  the first draw's start, hashing and keeping the %d-entry list, %.0f ms; the next\n"
        "  ones, hashing it and finding it the last less its winner, %.0f ms (median)\n",
        median(queued), *std::max_element(queued.begin(), queued.end()),
        *std::max_element(synced.begin(), synced.end()), n, keptMs, median(derived));
    figure("journal_ui_us", median(queued), 1, "us");
    figure("journal_synced_ms", *std::max_element(synced.begin(), synced.end()), 1, "ms");
    figure("journal_keep_ms", keptMs, 0, "ms");
    figure("journal_derive_ms", median(derived), 0, "ms");

    // The restore's read: the kept list loaded and checked, the 20 winners
    // taken off it again and the result's hash checked.
    timer.restart();
    const std::optional<journal::LastEvent> last = journal::readLastEvent(folder, QString());
    const double readMs = double(timer.nsecsElapsed()) / 1e6;
    if (!last || !last->participants || !last->problems.isEmpty()
        || last->participants->count() != form.participantList()->count())
        fail("the journal did not give the list back");
    say("  reading the journal back for a restore: %.0f ms for %d winners over the list\n", readMs,
        last->winners);
    figure("restore_read_ms", readMs, 0, "ms");
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR"))
        qputenv("QT_QPA_FONTDIR", "/usr/share/fonts");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        fail("no temporary folder");

    // "./benchmark xlsx": the workbook import's figure alone.
    if (argc > 1 && std::strcmp(argv[1], "xlsx") == 0) {
        MainWindow form;
        form.show();
        waitMs(200);
        say("Excel workbook import\n");
        const double beat = xlsxFigures(form, dir.filePath(QStringLiteral("participants.xlsx")));
        figure("import_heartbeat_max_ms", beat, 1, "ms");
        return 0;
    }

    // "./benchmark save": saving the results alone.
    if (argc > 1 && std::strcmp(argv[1], "save") == 0) {
        say("saving the results\n");
        saveFigures(dir.path());
        return 0;
    }

    const QString path = dir.filePath(QStringLiteral("participants.txt"));
    writeParticipants(path, Participants, 1);
    say("participant file: %d lines, %.1f MB in code page 936\n", Participants,
        QFileInfo(path).size() / 1e6);

    // "./benchmark import": the text import's figures alone.
    if (argc > 1 && std::strcmp(argv[1], "import") == 0) {
        MainWindow form;
        form.show();
        waitMs(200);
        say("import\n");
        importFigures(form, path);
        participantFileFigures(form, path);
        // The text import's share of the figure; ./benchmark xlsx gives the
        // workbook's, and the whole run the worse of the two.
        figure("import_heartbeat_max_ms", importHeartbeatMs(form, path, "text"), 1, "ms");
        return 0;
    }

    // "./benchmark record" (the stop of a manual draw), "./benchmark
    // journal" and "./benchmark turn" (the worker's turn): one part's
    // figures alone, on the list imported once.
    const bool record = argc > 1 && std::strcmp(argv[1], "record") == 0;
    const bool turn = argc > 1 && std::strcmp(argv[1], "turn") == 0;
    if (record || turn || (argc > 1 && std::strcmp(argv[1], "journal") == 0)) {
        MainWindow form;
        form.show();
        waitMs(200);
        importSeconds(form, path);
        if (form.participantList()->count() != Participants)
            fail("the imported list has the wrong length");
        if (record) {
            say("recording a winner\n");
            recordFigures(form);
        } else if (turn) {
            say("worker turn\n");
            turnFigures(form);
        } else {
            say("draw journal\n");
            journalFigures(form, dir.filePath(QStringLiteral("journal")));
        }
        return 0;
    }

    MainWindow form;
    form.show();
    waitMs(200);

    say("import\n");
    importFigures(form, path);
    participantFileFigures(form, path);
    const double textBeat = importHeartbeatMs(form, path, "text");
    say("recording a winner\n");
    recordFigures(form);
    say("worker turn\n");
    turnFigures(form);
    say("rolling list\n");
    rollingFigures(form);
    say("typing during a draw\n");
    heartbeatFigures(form);
    say("draw journal\n");
    journalFigures(form, dir.filePath(QStringLiteral("journal")));
    say("Excel workbook import\n");
    const double workbookBeat = xlsxFigures(form, dir.filePath(QStringLiteral("participants.xlsx")));
    say("saving the results\n");
    saveFigures(dir.path());
    threeMillion(form, dir.filePath(QStringLiteral("three-million.txt")));
    figure("import_heartbeat_max_ms", std::max(textBeat, workbookBeat), 1, "ms");
    return 0;
}
