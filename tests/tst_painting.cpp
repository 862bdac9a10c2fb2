// How the window paints: no more often than its screen shows frames, with
// every change reaching the screen; and the rolling list's pictures of its
// lines follow the list's font and colours.

#include "framepacer.h"
#include "logmemo.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QtTest>

namespace {

// A control that paints a number and remembers which one it last painted.
class Counter : public QWidget
{
public:
    using QWidget::QWidget;
    int value = 0;
    int painted = -1;
    int passes = 0;
    void set(int v)
    {
        value = v;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).drawText(rect(), QString::number(value));
        painted = value;
        ++passes;
    }
};

bool holdsColour(const QImage &image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) == (colour & 0xffffff))
                return true;
    return false;
}

} // namespace

class TestPainting : public QObject
{
    Q_OBJECT

private slots:
    void changesArePaintedOncePerFrame_data();
    void changesArePaintedOncePerFrame();
    void aChangeAfterQuietIsPaintedAtOnce();
    void rollingListFollowsItsLook_data();
    void rollingListFollowsItsLook();
};

void TestPainting::changesArePaintedOncePerFrame_data()
{
    QTest::addColumn<int>("everyMs");
    QTest::newRow("a hundred a second") << 10;
    QTest::newRow("as fast as they come") << 0;
}

void TestPainting::changesArePaintedOncePerFrame()
{
    QFETCH(int, everyMs);
    QWidget window;
    window.resize(200, 100);
    auto *counter = new Counter(&window);
    counter->setGeometry(10, 10, 100, 40);
    auto *pacer = new plat::FramePacer(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(100);

    const int passesBefore = counter->passes;
    QElapsedTimer clock;
    clock.start();
    int changes = 0;
    while (clock.elapsed() < 500) {
        counter->set(++changes);
        if (everyMs > 0)
            QTest::qWait(everyMs);
        else
            QCoreApplication::processEvents();
    }
    // The last change reaches the screen too.
    QTRY_COMPARE(counter->painted, counter->value);
    const qint64 elapsedNs = clock.nsecsElapsed();
    const int passes = counter->passes - passesBefore;
    // The pacer's own slack of a millisecond a frame, and the pass that
    // ends a frame begun before the clock started.
    const qint64 frames = elapsedNs / (pacer->frameNs() - 1000000) + 1;
    QVERIFY2(passes <= frames,
             qPrintable(QStringLiteral("%1 passes in %2 frames").arg(passes).arg(frames)));
    QVERIFY(passes < changes);
}

void TestPainting::aChangeAfterQuietIsPaintedAtOnce()
{
    QWidget window;
    window.resize(200, 100);
    auto *counter = new Counter(&window);
    counter->setGeometry(10, 10, 100, 40);
    auto *pacer = new plat::FramePacer(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int k = 1; k <= 3; ++k) {
        QTest::qWait(int(2 * pacer->frameNs() / 1000000));
        counter->set(k);
        // The pending requests only, no timer waited for.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(counter->painted, k);
    }
}

void TestPainting::rollingListFollowsItsLook_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("colour") << QStringLiteral("colour");
    QTest::newRow("font") << QStringLiteral("font");
}

void TestPainting::rollingListFollowsItsLook()
{
    QFETCH(QString, change);
    plat::LogMemo memo;
    memo.resize(300, 200);
    memo.setFont(QFont(memo.font().family(), 12));
    memo.setStyleSheet(
        QStringLiteral("QAbstractScrollArea { background-color: white; color: rgb(255, 0, 0); }"));
    for (int i = 0; i < 20; ++i)
        memo.append(QStringLiteral("1380013800%1").arg(i % 3));
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    const QImage before = memo.viewport()->grab().toImage();
    QVERIFY(holdsColour(before, qRgb(255, 0, 0)));

    if (change == QStringLiteral("colour")) {
        memo.setStyleSheet(QStringLiteral(
            "QAbstractScrollArea { background-color: white; color: rgb(0, 0, 255); }"));
        const QImage after = memo.viewport()->grab().toImage();
        QVERIFY(holdsColour(after, qRgb(0, 0, 255)));
        QVERIFY(!holdsColour(after, qRgb(255, 0, 0)));
    } else {
        memo.setFont(QFont(memo.font().family(), 24));
        const QImage after = memo.viewport()->grab().toImage();
        QVERIFY(holdsColour(after, qRgb(255, 0, 0)));
        // The lines are drawn in the new size: they reach further right.
        auto rightmostInk = [](const QImage &image) {
            int right = -1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if ((image.pixel(x, y) & 0xffffff) == 0xff0000)
                        right = std::max(right, x);
            return right;
        };
        QVERIFY(rightmostInk(after) > rightmostInk(before));
    }
}

QTEST_MAIN(TestPainting)
#include "tst_painting.moc"
