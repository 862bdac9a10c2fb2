// The real window on a real X server, as an operator's screen shows it. CTest
// starts this under Xvfb once per screen: RAFFLE_SCREEN names the screen in
// device pixels and its scale ("3840x2160@2" runs with QT_SCALE_FACTOR=2).
// On each, the window must cover the screen, every control must sit where its
// anchors put it and lie on screen, and every caption must show whole.

#include "tests/designtable.h"
#include "tests/modalwatch.h"
#include "ui/mainwindow.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStatusBar>
#include <QStyleFactory>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace windowdesign;

namespace {

// How far a control is grown on every side to see whether its caption was
// cut: text cut at an edge shows more of itself in the larger box.
constexpr int Growth = 24;

QString captionOf(const QWidget *w)
{
    if (auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(w))
        return button->text();
    if (auto *group = qobject_cast<const QGroupBox *>(w))
        return group->title();
    if (auto *edit = qobject_cast<const QLineEdit *>(w))
        return edit->text();
    return {};
}

void setCaption(QWidget *w, const QString &text)
{
    // Changing a caption must not run the window's handlers (the interval field's would
    // complain of an empty interval).
    const QSignalBlocker quiet(w);
    if (auto *label = qobject_cast<QLabel *>(w))
        label->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(w))
        button->setText(text);
    else if (auto *group = qobject_cast<QGroupBox *>(w))
        group->setTitle(text);
    else if (auto *edit = qobject_cast<QLineEdit *>(w))
        edit->setText(text);
}

// The pixels a control's caption paints, in device pixels of the control
// drawn at `size`: where its picture with the caption differs from its
// picture without. A group box is drawn without its controls, so the whole
// caption shows even where a control covers it.
QRect captionInk(QWidget *w, QSize size)
{
    const QRect place = w->geometry();
    const QSize least = w->minimumSize(), most = w->maximumSize();
    w->setMinimumSize(0, 0);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    w->resize(size);
    QList<QWidget *> hidden;
    if (qobject_cast<QGroupBox *>(w)) {
        for (QWidget *child : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child->isVisible()) {
                child->hide();
                hidden << child;
            }
    }

    const QString text = captionOf(w);
    const QImage with = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    setCaption(w, QString());
    const QImage without = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    setCaption(w, text);

    for (QWidget *child : hidden)
        child->show();
    w->setMinimumSize(least);
    w->setMaximumSize(most);
    w->setGeometry(place);

    QRect ink;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y))
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// The design size of the parent a control is placed in.
QSize parentDesignSize(const Design &d)
{
    return QByteArray(d.parent) == "Form1" ? DesignClient
                                           : design(QString::fromLatin1(d.parent))->place.size();
}

QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void coversTheScreen();
    void controlsUnderTheirAnchors_data();
    void controlsUnderTheirAnchors();
    void everyControlOnScreen();
    void captionsWhole_data();
    void captionsWhole();

private:
    QSize m_device;
    qreal m_scale = 1;
    std::unique_ptr<MainWindow> form;
    std::unique_ptr<ModalWatch> watch;
};

void TestScreens::initTestCase()
{
    const QString screen = qEnvironmentVariable("RAFFLE_SCREEN");
    static const QRegularExpression form(QStringLiteral("^(\\d+)x(\\d+)@(\\d+)$"));
    const QRegularExpressionMatch m = form.match(screen);
    QVERIFY2(m.hasMatch(), "RAFFLE_SCREEN must name the screen, as 1920x1080@1");
    m_device = QSize(m.captured(1).toInt(), m.captured(2).toInt());
    m_scale = m.captured(3).toInt();

    // The real X platform at the size and scale asked for, or this proves
    // nothing about real screens.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QScreen *primary = QGuiApplication::primaryScreen();
    QCOMPARE(primary->devicePixelRatio(), m_scale);
    QCOMPARE(primary->geometry().size() * m_scale, m_device);

    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestScreens::init()
{
    watch = std::make_unique<ModalWatch>();
    form = std::make_unique<MainWindow>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // No blinking text cursor in the pictures.
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
}

void TestScreens::cleanup()
{
    form.reset();
    QVERIFY2(watch->seen().isEmpty(), qPrintable(watch->texts().join(u'|')));
    watch.reset();
}

void TestScreens::coversTheScreen()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(screen.size(), m_device / m_scale);
    QTRY_COMPARE(form->geometry(), screen);
    QCOMPARE(form->windowHandle()->geometry(), screen);
    QVERIFY(form->windowFlags().testFlag(Qt::FramelessWindowHint));
    // The design is drawn at the screen's resolution, not stretched from a
    // smaller picture: every device pixel of the screen is the window's own.
    const QPixmap picture = form->grab();
    QCOMPARE(picture.devicePixelRatio(), m_scale);
    QCOMPARE(picture.size(), m_device);
}

void TestScreens::controlsUnderTheirAnchors_data()
{
    QTest::addColumn<QString>("name");
    for (const Design &d : Controls)
        if (isWidgetKind(d.kind))
            QTest::newRow(d.name) << QString::fromLatin1(d.name);
}

void TestScreens::controlsUnderTheirAnchors()
{
    QFETCH(QString, name);
    const Design &d = *design(name);
    auto *w = form->findChild<QWidget *>(name);
    QVERIFY(w);
    const QWidget *parent = w->parentWidget();
    const QSize parentDesign = parentDesignSize(d);
    const QByteArray anchors(d.anchors);

    QRect expected;
    if (anchors == "<")
        expected = QRect(0, 0, d.place.width(), form->height() - form->statusBar()->height());
    else if (anchors == "_")
        expected = QRect(0, form->height() - d.place.height(), form->width(), d.place.height());
    else
        expected = anchoredMove(d.place, anchors, parent->size() - parentDesign);

    if (QByteArray(d.kind) == "autolabel") {
        // At least the design size, grown to the caption.
        QCOMPARE(w->pos(), expected.topLeft());
        QVERIFY2(w->width() >= expected.width() && w->height() >= expected.height(),
                 qPrintable(describe(w->geometry())));
    } else {
        QCOMPARE(w->geometry(), expected);
    }
}

void TestScreens::everyControlOnScreen()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    int checked = 0;
    for (QWidget *w : form->findChildren<QWidget *>()) {
        if (w->isWindow() || !w->isVisibleTo(form.get()))
            continue;
        const QString who = w->objectName().isEmpty()
                                ? QString::fromLatin1(w->metaObject()->className())
                                : w->objectName();
        // Inside its parent, which would cut off any part outside it, and so
        // on up to the screen. The design itself puts the title 5 px past the
        // window's right edge and anchors it there: a control may reach as
        // far past an edge as its design place reaches past its parent's.
        QMargins overflow;
        if (const Design *d = design(w->objectName())) {
            const QSize parentDesign = parentDesignSize(*d);
            const QByteArray anchors(d->anchors);
            if (anchors.contains('R'))
                overflow.setRight(std::max(0, d->place.right() + 1 - parentDesign.width()));
            if (anchors.contains('B'))
                overflow.setBottom(std::max(0, d->place.bottom() + 1 - parentDesign.height()));
        }
        const QRect inParent = QRect(QPoint(0, 0), w->parentWidget()->size()) + overflow;
        QVERIFY2(inParent.contains(w->geometry()),
                 qPrintable(QStringLiteral("%1 at %2 reaches out of its parent %3")
                                .arg(who, describe(w->geometry()), describe(inParent))));
        const QRect onScreen(w->mapToGlobal(QPoint(0, 0)), w->size());
        QVERIFY2(
            (screen + overflow).contains(onScreen),
            qPrintable(QStringLiteral("%1 at %2 is off the screen").arg(who, describe(onScreen))));
        ++checked;
    }
    QVERIFY(checked > 30);
}

void TestScreens::captionsWhole_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QString>("caption");
    // Found, not listed: any captioned control that shows, the status bar's
    // panels and the prize selector's text among them.
    MainWindow probe;
    probe.show();
    QVERIFY(QTest::qWaitForWindowExposed(&probe));
    for (QWidget *w : probe.findChildren<QWidget *>()) {
        if (w->isWindow() || !w->isVisibleTo(&probe) || captionOf(w).isEmpty())
            continue;
        const QString parent = w->parentWidget()->objectName();
        const QString tag =
            w->objectName().isEmpty() ? parent + QStringLiteral("'s text") : w->objectName();
        QTest::newRow(qPrintable(tag)) << w->objectName() << parent << captionOf(w);
    }
}

void TestScreens::captionsWhole()
{
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QString, caption);

    QWidget *w = nullptr;
    for (QWidget *candidate : form->findChildren<QWidget *>(name))
        if (candidate->parentWidget()->objectName() == parentName &&
            captionOf(candidate) == caption)
            w = candidate;
    QVERIFY(w);

    const QRect ink = captionInk(w, w->size());
    QVERIFY2(!ink.isEmpty(), "the caption paints nothing");
    const QRect free = captionInk(w, w->size() + QSize(2 * Growth, 2 * Growth));
    QVERIFY2(ink.size() == free.size(),
             qPrintable(QStringLiteral("\"%1\" paints %2 in its %3 box, but %4 where it has room")
                            .arg(caption, describe(ink), describe(w->rect()), describe(free))));

    if (auto *group = qobject_cast<QGroupBox *>(w)) {
        // A group's caption sits on its frame: no part above the box, and
        // none under one of the group's controls. Cut at the top, it would
        // be lower than the same text with all the room it needs.
        QLabel alone(caption);
        alone.setFont(group->font());
        const QRect whole = captionInk(&alone, alone.sizeHint() + QSize(2 * Growth, 2 * Growth));
        QVERIFY2(ink.height() == whole.height(),
                 qPrintable(QStringLiteral("\"%1\" paints %2 in its group, %3 alone")
                                .arg(caption, describe(ink), describe(whole))));
        const QRectF logical(QPointF(ink.topLeft()) / m_scale, QSizeF(ink.size()) / m_scale);
        for (QWidget *child : group->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(!child->isVisible() || !logical.intersects(child->geometry()),
                     qPrintable(QStringLiteral("%1 covers part of the caption \"%2\" at %3")
                                    .arg(child->objectName(), caption, describe(ink))));
    }
}

QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
