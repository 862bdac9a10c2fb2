// Anchored and docked controls as the window is resized.

#include "platform/widgets/anchors.h"

#include <QWidget>
#include <QtTest>

using namespace plat;

// Checks the layout arithmetic twice: as a pure calculation, where AnchorLayout::place turns a
// design rectangle and two form sizes into a new rectangle, and on live widgets, where an
// AnchorLayout attached to a form must move its children as the form is resized. The calculation
// is driven by a table, one row for each anchor combination tried. The metatype declarations let
// Anchors and Dock values travel through QVariant, which the table columns rely on.
Q_DECLARE_METATYPE(plat::Anchors)
Q_DECLARE_METATYPE(plat::Dock)

class TestAnchors : public QObject
{
    Q_OBJECT

private slots:
    void place_data();
    void place();
    void docking_data();
    void docking();
};

void TestAnchors::place_data()
{
    QTest::addColumn<QRect>("design");
    QTest::addColumn<Anchors>("anchors");
    QTest::addColumn<QSize>("designSize");
    QTest::addColumn<QSize>("now");
    QTest::addColumn<QRect>("expected");

    const Anchors L = Anchor::Left, T = Anchor::Top, R = Anchor::Right, B = Anchor::Bottom;
    const QSize design(800, 600);
    const QRect r(10, 20, 100, 30);

    QTest::newRow("left+top stays") << r << (L | T) << design << QSize(1000, 700) << r;
    QTest::newRow("left+top stays on shrink") << r << (L | T) << design << QSize(400, 300) << r;
    // The form grows from 800 to 1000, so the width takes the extra 200: 100 becomes 300. The
    // height also grows by 100, but without a bottom anchor nothing changes vertically.
    QTest::newRow("left+right grows width")
        << r << (L | T | R) << design << QSize(1000, 700) << QRect(10, 20, 300, 30);
    QTest::newRow("left+right shrinks width")
        << r << (L | T | R) << design << QSize(750, 600) << QRect(10, 20, 50, 30);
    // Without the left anchor the width is kept and the whole 200 goes into x: 10 becomes 210.
    QTest::newRow("right only moves right")
        << r << (T | R) << design << QSize(1000, 700) << QRect(210, 20, 100, 30);
    QTest::newRow("bottom moves down")
        << r << (L | B) << design << QSize(1000, 700) << QRect(10, 120, 100, 30);
    QTest::newRow("top+bottom grows height")
        << r << (L | T | B) << design << QSize(1000, 700) << QRect(10, 20, 100, 130);
    QTest::newRow("all four grow both")
        << r << (L | T | R | B) << design << QSize(1000, 700) << QRect(10, 20, 300, 130);
    // Centre 400 of 800 stays at half of 1600; centre 300 of 600 at half of 900.
    QTest::newRow("no horizontal anchor keeps centre")
        << QRect(350, 20, 100, 30) << T << design << QSize(1600, 600)
        << QRect(750, 20, 100, 30);
    // The centre is at 285 + 15 = 300, half of 600; half of 900 is 450, so the top lands at 435.
    QTest::newRow("no vertical anchor keeps centre")
        << QRect(10, 285, 100, 30) << L << design << QSize(800, 900) << QRect(10, 435, 100, 30);
    // Centre 100 of 800 is at an eighth; an eighth of 1600 is 200.
    QTest::newRow("centre off the middle")
        << QRect(50, 20, 100, 30) << T << design << QSize(1600, 600) << QRect(150, 20, 100, 30);
    // With no anchors both axes follow the centre rule, which must give back the exact rectangle
    // when the size is the same.
    QTest::newRow("unchanged size keeps all")
        << QRect(50, 60, 70, 80) << Anchors() << design << design << QRect(50, 60, 70, 80);
}

void TestAnchors::place()
{
    QFETCH(QRect, design);
    QFETCH(Anchors, anchors);
    QFETCH(QSize, designSize);
    QFETCH(QSize, now);
    QFETCH(QRect, expected);
    QCOMPARE(AnchorLayout::place(design, anchors, designSize, now), expected);
}

void TestAnchors::docking_data()
{
    QTest::addColumn<bool>("bottomFirst");
    QTest::newRow("bottom docked first") << true;
    QTest::newRow("left docked first") << false;
}

void TestAnchors::docking()
{
    QFETCH(bool, bottomFirst);

    // The form is a child of a shown top-level, so its resizes are delivered
    // at once and not left to the window system.
    QWidget top;
    top.resize(200, 200);
    auto *form = new QWidget(&top);
    const QSize design(1024, 768);
    form->resize(design);
    auto *layout = new AnchorLayout(form, design);

    auto *status = new QWidget(form);
    auto *side = new QWidget(form);
    auto *stretched = new QWidget(form);
    // Both orders must end in the same geometry: the bottom strip keeps the full width and the
    // left panel stops above it, even when the panel was docked first.
    if (bottomFirst) {
        layout->dock(status, Dock::Bottom, 19);
        layout->dock(side, Dock::Left, 305);
    } else {
        layout->dock(side, Dock::Left, 305);
        layout->dock(status, Dock::Bottom, 19);
    }
    layout->add(stretched, QRect(320, 10, 600, 700),
                Anchor::Left | Anchor::Top | Anchor::Right | Anchor::Bottom);

    // Compared before anything is shown, so docking and adding must place the widgets at once. The
    // side panel gets 768 - 19 = 749 in height.
    QCOMPARE(status->geometry(), QRect(0, 749, 1024, 19));
    QCOMPARE(side->geometry(), QRect(0, 0, 305, 749));
    QCOMPARE(stretched->geometry(), QRect(320, 10, 600, 700));

    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));

    form->resize(1280, 1024);
    // The form grew by 256 both ways, so the stretched widget goes from 600 x 700 to 856 x 956,
    // and the strip moves to 1024 - 19 = 1005.
    QTRY_COMPARE(status->geometry(), QRect(0, 1005, 1280, 19));
    QCOMPARE(side->geometry(), QRect(0, 0, 305, 1005));
    QCOMPARE(stretched->geometry(), QRect(320, 10, 856, 956));

    // Back to the design size: everything returns to where it was designed.
    form->resize(design);
    QTRY_COMPARE(status->geometry(), QRect(0, 749, 1024, 19));
    QCOMPARE(side->geometry(), QRect(0, 0, 305, 749));
    QCOMPARE(stretched->geometry(), QRect(320, 10, 600, 700));
}

QTEST_MAIN(TestAnchors)
#include "tst_anchors.moc"
