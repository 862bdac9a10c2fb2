// How the window paints: no more often than its screen shows frames, with
// every change reaching the screen; the rolling list's pictures of its lines
// follow the list's font and colours; and large type drawn from pictures of
// its glyphs lands as Qt draws it.

#include "platform/widgets/fonts.h"
#include "platform/widgets/framepacer.h"
#include "platform/widgets/largetype.h"
#include "platform/widgets/logmemo.h"

#include <QDir>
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

// How many pixels of `drawn` differ from `expected` by more than
// `tolerance` in a colour channel.
int pixelsApart(const QImage &drawn, const QImage &expected, int tolerance)
{
    int apart = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb a = drawn.pixel(x, y);
            const QRgb b = expected.pixel(x, y);
            if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b))}) > tolerance)
                ++apart;
        }
    }
    return apart;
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
    void rollingListOnAnyBackground_data();
    void rollingListOnAnyBackground();
    void largeTypeAsStock_data();
    void largeTypeAsStock();
    void aClickLandsAsInTheStockField();
    void glyphPicturesServeEveryName();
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
    // Below the last line, the box's background.
    QCOMPARE(before.pixel(before.width() - 2, before.height() - 2), qRgb(255, 255, 255));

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

void TestPainting::rollingListOnAnyBackground_data()
{
    QTest::addColumn<bool>("plain");
    QTest::addColumn<int>("pixels");
    QTest::newRow("plain background") << true << 18;
    // Type past what Qt keeps, drawn from pictures of its glyphs.
    QTest::newRow("plain background, large type") << true << 100;
    QTest::newRow("patterned background") << false << 18;
}

void TestPainting::rollingListOnAnyBackground()
{
    // On a plain background the lines' pictures carry it, and the box looks
    // as if each line were drawn on it in its row; on any other background
    // that is painted first, whole, and the lines over it.
    QFETCH(bool, plain);
    QFETCH(int, pixels);
    const QString lines[] = {QStringLiteral("石伟 13800138000"), QStringLiteral("平强 13912345678"),
                             QStringLiteral("José"), QString()};
    plat::LogMemo memo;
    memo.resize(pixels * 10, pixels * 8);
    QFont font = plat::designFont(plat::Face::Song, pixels);
    memo.setFont(font);
    memo.setStyleSheet(
        QStringLiteral("QAbstractScrollArea { %1; color: rgb(255, 0, 0); }")
            .arg(plain ? QStringLiteral("background-color: white")
                       : QStringLiteral("background: qlineargradient(x1: 0, y1: 0, x2: 0, "
                                        "y2: 1, stop: 0 white, stop: 1 rgb(0, 0, 255))")));
    for (const QString &line : lines)
        memo.append(line);
    memo.append(QStringLiteral("13800138000"));
    memo.deleteLine(memo.count() - 1); // a row that held a line, painted again without one
    const qint64 copied = plat::GlyphPictures::shared().copied();
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    const QImage drawn = memo.viewport()->grab().toImage();
    QCOMPARE(plat::GlyphPictures::shared().copied() > copied, pixels > 64);
    QVERIFY(holdsColour(drawn, qRgb(255, 0, 0)));
    if (!plain) {
        QVERIFY(drawn.pixel(0, 0) != drawn.pixel(0, drawn.height() - 1));
        return;
    }
    QImage expected(drawn.size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    QPainter painter(&expected);
    painter.setFont(font);
    painter.setPen(QColor(255, 0, 0));
    const int height = QFontMetrics(font).height();
    // A line starts a pixel in from the box's left edge, and nothing of it
    // shows left of that.
    painter.setClipRect(1, 0, expected.width() - 1, expected.height());
    for (int r = 0; r < 4; ++r) {
        painter.drawText(QRect(1, r * height, expected.width() - 1, height),
                         Qt::AlignLeft | Qt::AlignVCenter, lines[r]);
    }
    painter.end();
    // Large type's glyphs fall up to an eighth of a pixel from where Qt
    // puts them, as in the rolling field.
    QCOMPARE(pixelsApart(drawn, expected, pixels > 64 ? 64 : 2), 0);
}

namespace {

// The field as the window has it, at `scale` device pixels a pixel.
QImage fieldPicture(QLineEdit &field, qreal scale)
{
    QImage image(field.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::black);
    field.render(&image);
    return image;
}

void lookLikeTheRollingField(QLineEdit &field, const QString &text, Qt::Alignment alignment)
{
    field.setFont(plat::designFont(plat::Face::Song, 100));
    field.setStyleSheet(QStringLiteral("QLineEdit { background-color: rgb(238, 244, 253); color: "
                                       "rgb(255, 0, 0); border: none; }"));
    field.resize(640, 130);
    field.setAlignment(alignment);
    field.setText(text);
}

} // namespace

void TestPainting::largeTypeAsStock_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<qreal>("scale");
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    const QString name = QStringLiteral("石伟 13800138000");
    QTest::newRow("name and number") << QStringList{QStringLiteral("石伟 1380013")} << left << 1.0;
    QTest::newRow("scale 2") << QStringList{QStringLiteral("石伟 1380013")} << left << 2.0;
    QTest::newRow("scale 1.5") << QStringList{QStringLiteral("平强 139")} << left << 1.5;
    QTest::newRow("centred") << QStringList{QStringLiteral("张三")} << int(Qt::AlignCenter) << 2.0;
    QTest::newRow("right, top") << QStringList{QStringLiteral("José Ёж")}
                                << int(Qt::AlignRight | Qt::AlignTop) << 1.0;
    QTest::newRow("empty") << QStringList{QString()} << left << 2.0;
    // Wider than the field, the text scrolls with the insertion point, by
    // an amount that depends on the scroll before.
    QTest::newRow("too wide, in turn") << QStringList{name + name,
                                                      name + QStringLiteral(" 1"),
                                                      name + name + name,
                                                      name + QStringLiteral(" 12"),
                                                      QStringLiteral("张三"),
                                                      name}
                                       << left << 2.0;
}

void TestPainting::largeTypeAsStock()
{
    QFETCH(QStringList, texts);
    QFETCH(int, alignment);
    QFETCH(qreal, scale);
    QLineEdit stock;
    plat::LargeLineEdit large;
    for (const QString &text : std::as_const(texts)) {
        lookLikeTheRollingField(stock, text, Qt::Alignment(alignment));
        lookLikeTheRollingField(large, text, Qt::Alignment(alignment));
        const QImage expected = fieldPicture(stock, scale);
        const qint64 copiedBefore = plat::GlyphPictures::shared().copied();
        const QImage drawn = fieldPicture(large, scale);
        QCOMPARE(plat::GlyphPictures::shared().copied() > copiedBefore, !text.isEmpty());
        // Between two paintings the window's thread goes round its loop.
        QCoreApplication::processEvents();

        // The same fill, copied. Each glyph is drawn up to an eighth of a
        // device pixel from where Qt fills it (its origin is kept in quarters
        // of a pixel, as Qt keeps its own smaller glyphs), which changes an
        // edge's pixels by less than a quarter of the way from paper to ink;
        // a glyph out of place by a pixel changes them all the way.
        const int apart = pixelsApart(drawn, expected, 64);
        if (apart > 0) {
            const QString base = QDir::temp().filePath(
                QStringLiteral("largetype-%1").arg(QLatin1String(QTest::currentDataTag())));
            expected.save(base + QStringLiteral("-stock.png"));
            drawn.save(base + QStringLiteral("-drawn.png"));
        }
        QVERIFY2(apart == 0,
                 qPrintable(QStringLiteral("'%1': %2 pixels apart").arg(text).arg(apart)));
    }

    // A selection is drawn by the stock field.
    if (!texts.last().isEmpty()) {
        stock.setSelection(0, 1);
        large.setSelection(0, 1);
        const qint64 before = plat::GlyphPictures::shared().copied();
        QCOMPARE(fieldPicture(large, scale), fieldPicture(stock, scale));
        QCOMPARE(plat::GlyphPictures::shared().copied(), before);
    }
}

void TestPainting::aClickLandsAsInTheStockField()
{
    // Long texts shown one after another, as a draw shows them, then a click
    // in the field: the insertion point lands on the same character.
    const QString name = QStringLiteral("石伟 13800138000 ");
    QWidget window;
    window.resize(700, 300);
    QLineEdit stock(&window);
    plat::LargeLineEdit large(&window);
    stock.move(0, 0);
    large.move(0, 150);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QStringList texts{name.repeated(3), name + QStringLiteral("1"), name.repeated(2)};
    for (QLineEdit *field : {static_cast<QLineEdit *>(&stock), static_cast<QLineEdit *>(&large)}) {
        for (const QString &text : texts) {
            lookLikeTheRollingField(*field, text, Qt::AlignLeft | Qt::AlignVCenter);
            field->repaint();
        }
    }
    QVERIFY(!large.hasFocus());
    const qint64 copied = plat::GlyphPictures::shared().copied();
    large.repaint();
    QVERIFY(plat::GlyphPictures::shared().copied() > copied);

    for (const int x : {40, 300, 600}) {
        stock.clearFocus();
        large.clearFocus();
        stock.repaint();
        large.repaint();
        QTest::mouseClick(&stock, Qt::LeftButton, {}, QPoint(x, 60));
        QTest::mouseClick(&large, Qt::LeftButton, {}, QPoint(x, 60));
        QVERIFY(large.hasFocus());
        QCOMPARE(large.cursorPosition(), stock.cursorPosition());
    }
}

void TestPainting::glyphPicturesServeEveryName()
{
    plat::LargeLineEdit field;
    lookLikeTheRollingField(field, QStringLiteral("石伟"), Qt::AlignLeft | Qt::AlignVCenter);
    plat::GlyphPictures &pictures = plat::GlyphPictures::shared();
    fieldPicture(field, 2);
    const qsizetype kept = pictures.kept();
    const qint64 copied = pictures.copied();
    // Drawn again: copied, none made.
    fieldPicture(field, 2);
    QCOMPARE(pictures.kept(), kept);
    QCOMPARE(pictures.copied(), copied + 2);
    // Another name with one character of the first: one picture more.
    field.setText(QStringLiteral("王伟"));
    fieldPicture(field, 2);
    QCOMPARE(pictures.kept(), kept + 1);
    QCOMPARE(pictures.copied(), copied + 4);
}

QTEST_MAIN(TestPainting)
#include "tst_painting.moc"
