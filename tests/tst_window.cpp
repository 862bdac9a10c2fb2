// The main window as the operator meets it: every control of the design with
// its kind, parent, text, place, anchors, font and colours; the full-screen
// borderless geometry; tab order and the keyboard; the prize selector; the
// title.

#include "platform/core/lines/linebox.h"
#include "platform/core/rules/intervaltimer.h"
#include "platform/widgets/dialogs.h"
#include "tests/designtable.h"
#include "tests/modalwatch.h"
#include "ui/mainwindow.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QStyleFactory>
#include <QtTest>

#include <memory>

namespace {

using namespace windowdesign;

// The colour that covers most of a rendered widget: its background.
QColor mostCommonColour(QWidget *w)
{
    // In RGB32 the pixels read back with full alpha, so two pixels of the same colour count under
    // the same key.
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> seen;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++seen[image.pixel(x, y)];
    QRgb best = 0;
    // Starts below any real count, so the first colour found is taken. When two colours are
    // equally frequent, the hash order decides which one wins.
    int most = -1;
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    return QColor(best);
}

// The palette role that the kind of control draws its text with: input fields use Text, buttons
// ButtonText, and the rest, such as labels, groups and check boxes, WindowText. The ink in the
// design table is compared with this role.
QPalette::ColorRole inkRole(const QByteArray &kind)
{
    if (kind == "edit" || kind == "memo" || kind == "combo")
        return QPalette::Text;
    if (kind == "button" || kind == "bitbtn")
        return QPalette::ButtonText;
    return QPalette::WindowText;
}

// Types text key by key as a keyboard or input method delivers it; QTest's
// own keyClicks knows only ASCII.
void typeText(QWidget *w, const QString &text)
{
    // Sends one QChar per key, so a character outside the basic plane would arrive as two separate
    // halves. The texts used here have none.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

// Checks a real MainWindow, built and shown anew by init() for each test or data row, against the
// design table Controls and against fixed texts. Most tests find controls by object name through
// control() or use the window's accessors, then act through simulated mouse and key events. A
// ModalWatch runs alongside, and cleanup() fails a test that leaves a message box in it
// unaccounted for.
class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controlsOfTheDesign_data();
    void controlsOfTheDesign();
    void placesAtDesignSize();
    void anchorsFollowTheWindow();
    void coversThePrimaryScreenWithoutBorder();
    void fontsRenderChinese_data();
    void fontsRenderChinese();
    void windowBackground();
    void whichBoxesTakeTyping_data();
    void whichBoxesTakeTyping();
    void tabOrderFollowsTheDesign();
    void pickFieldLiesOverTheRollingList();
    void prizeSelector();
    void enterInPrizeSelectorAddsNoItem();
    void typedPrizeIsNoSelection();
    void statusBarPanels();
    void acceleratorsAndHiddenButton();
    void altXClosesTheWindow();
    void tabLeavesMultiLineBoxes_data();
    void tabLeavesMultiLineBoxes();
    void enterClicksFocusedButton_data();
    void enterClicksFocusedButton();
    void pasteKeepsFirstLine_data();
    void pasteKeepsFirstLine();
    void titleSetsWindowCaptionOnEveryKey();
    void startsWithDesignTitleAndTimer();

private:
    // Finds a design object by name at any depth. Form1 is the window itself, which findChild()
    // would not return because it searches only below it. An unknown name gives null.
    QObject *control(const char *name) const;

    std::unique_ptr<MainWindow> form;
    // Created before the window and read after the window is gone, so boxes raised while it is
    // built or torn down are noticed too.
    std::unique_ptr<ModalWatch> watch;
};

void TestWindow::initTestCase()
{
    // Qt draws Fusion itself, so the colours and sizes compared below do not hang on the desktop's
    // own style.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Windows close between tests and altXClosesTheWindow() closes one in the middle. By default
    // Qt would then quit the application when the last window goes, while other tests still have
    // to run.
    QApplication::setQuitOnLastWindowClosed(false);
    plat::setProgramTitle(QStringLiteral("抽奖平台"));
}

void TestWindow::init()
{
    watch = std::make_unique<ModalWatch>();
    form = std::make_unique<MainWindow>();
    form->show();
    // Grabs, focus and hit tests need a window that is really on the screen; show() alone only
    // asks for it.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

void TestWindow::cleanup()
{
    form.reset();
    // A test that expects a message has to check it and then clear the watch, as
    // enterClicksFocusedButton() does. Any box still listed here fails the test, with its text in
    // the report.
    QVERIFY2(watch->seen().isEmpty(), qPrintable(watch->texts().join(u'|')));
    watch.reset();
}

QObject *TestWindow::control(const char *name) const
{
    const QString n = QLatin1String(name);
    return n == QLatin1String("Form1") ? form.get() : form->findChild<QObject *>(n);
}

void TestWindow::controlsOfTheDesign_data()
{
    QTest::addColumn<QString>("name");
    // One row per control, so a wrong control is reported by its name and the others are still
    // checked.
    for (const Design &d : Controls)
        QTest::newRow(d.name) << QString::fromLatin1(d.name);
}

void TestWindow::controlsOfTheDesign()
{
    QFETCH(QString, name);
    const Design &d = *design(name);
    const QByteArray kind(d.kind);

    // Asks for all matches instead of the first, so two objects sharing a name are caught;
    // findChild() would quietly return one of them.
    const QList<QObject *> found = form->findChildren<QObject *>(name);
    QCOMPARE(found.size(), 1);
    QObject *o = found.first();
    // Compares the direct parent. Places and anchors in the table are relative to it, so a control
    // in the wrong container would make those checks meaningless.
    QCOMPARE(o->parent(), control(d.parent));

    // A null text in the table stands for no text. QString compares null and empty as equal, so an
    // empty control matches.
    const QString text = d.text ? QString::fromUtf8(d.text) : QString();
    if (kind == "label" || kind == "autolabel") {
        QVERIFY(qobject_cast<QLabel *>(o));
        QCOMPARE(qobject_cast<QLabel *>(o)->text(), text);
    } else if (kind == "group") {
        QVERIFY(qobject_cast<QGroupBox *>(o));
        QCOMPARE(qobject_cast<QGroupBox *>(o)->title(), text);
    } else if (kind == "combo") {
        auto *combo = qobject_cast<QComboBox *>(o);
        QVERIFY(combo);
        QVERIFY(combo->isEditable());
        // In an editable combo box this is the text in the field, which need not be one of the
        // items.
        QCOMPARE(combo->currentText(), text);
    } else if (kind == "edit") {
        QVERIFY(qobject_cast<QLineEdit *>(o));
        QCOMPARE(qobject_cast<QLineEdit *>(o)->text(), text);
    } else if (kind == "button" || kind == "bitbtn") {
        auto *button = qobject_cast<QPushButton *>(o);
        QVERIFY(button);
        QCOMPARE(button->text(), text);
        // The two image buttons carry a glyph; the plain ones none.
        QCOMPARE(!button->icon().isNull(), kind == "bitbtn");
    } else if (kind == "check") {
        auto *check = qobject_cast<QCheckBox *>(o);
        QVERIFY(check);
        QCOMPARE(check->text(), text);
        QVERIFY(!check->isChecked());
    } else if (kind == "memo") {
        QVERIFY(qobject_cast<QAbstractScrollArea *>(o));
        // dynamic_cast can cross from the QObject side of the box to LineBox whether or not
        // LineBox is a QObject itself; qobject_cast could not do that for a plain interface.
        auto *lines = dynamic_cast<plat::LineBox *>(o);
        QVERIFY2(lines, "a multi-line box follows the line rules");
        if (name == QLatin1String("Memo1")) {
            // Eight sample entries, each an 11-digit mobile number.
            QCOMPARE(lines->count(), 8);
            static const QRegularExpression mobile(QStringLiteral("^1\\d{10}$"));
            for (int i = 0; i < 8; ++i)
                QVERIFY2(mobile.match(lines->line(i)).hasMatch(), qPrintable(lines->line(i)));
        } else {
            QCOMPARE(lines->text(), text);
        }
    } else if (kind == "status") {
        QVERIFY(qobject_cast<QStatusBar *>(o));
    } else if (kind == "save" || kind == "open") {
        auto *dialog = qobject_cast<QFileDialog *>(o);
        QVERIFY(dialog);
        QCOMPARE(dialog->acceptMode(),
                 kind == "save" ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // The file dialogs exist as children of the window from the start, but must stay hidden
        // until they are asked for.
        QVERIFY(!dialog->isVisible());
    } else if (kind == "timer") {
        // Identity, not just type: the object with the design name has to be the very timer that
        // drawTimer() hands out.
        QCOMPARE(o, form->drawTimer());
    } else {
        QFAIL("unknown kind in the table");
    }

    // The remaining checks need a widget, so the dialogs and the timer stop here. The status bar
    // stops here too: its font and colours are not compared with the table.
    if (!isWidgetKind(d.kind) || kind == "status")
        return;
    auto *w = qobject_cast<QWidget *>(o);
    // Style and inherited font are settled when a widget is polished, which Qt may put off until
    // it is first shown. A button that starts hidden would otherwise be read too early.
    w->ensurePolished();
    QCOMPARE(w->font().pixelSize(), d.px);
    QCOMPARE(w->font().bold(), d.bold);
    // A colour left invalid in the table means that the design sets none, and it is not checked.
    if (d.ink.isValid())
        QCOMPARE(w->palette().color(inkRole(kind)), d.ink);
    // The background is taken from the rendered pixels, not the palette, so a control that has the
    // right palette but does not paint with it fails as well.
    if (d.paper.isValid())
        QCOMPARE(mostCommonColour(w), d.paper);
}

void TestWindow::placesAtDesignSize()
{
    form->resize(DesignClient);
    // The window system may apply a resize only after some events, so the places are read once the
    // size has really arrived.
    QTRY_COMPARE(form->size(), DesignClient);
    for (const Design &d : Controls) {
        if (!isWidgetKind(d.kind))
            continue;
        auto *w = qobject_cast<QWidget *>(control(d.name));
        QVERIFY2(w, d.name);
        if (QByteArray(d.kind) == "autolabel") {
            // Labels that size themselves to their caption start at the
            // design place and are at least the design size.
            QCOMPARE(w->pos(), d.place.topLeft());
            QVERIFY2(w->width() >= d.place.width() && w->height() >= d.place.height(), d.name);
        } else {
            // Both rectangles are relative to the control's own parent, so a group box that is out
            // of place does not make the controls inside it fail too.
            QCOMPARE(w->geometry(), d.place);
        }
    }
}

// Resizes twice. The first size only records where each control and its parent stand, the second
// compares the move with what the anchors allow. The kinds "<" and "_" depend on the window's size
// alone, so they are checked at both sizes.
void TestWindow::anchorsFollowTheWindow()
{
    // From the first size to the second the window grows by 320 in width and shrinks by 124 in
    // height, so anchors are tested in both directions in one step.
    const QSize sizes[] = {{1280, 1024}, {1600, 900}};
    QHash<QString, QRect> before;
    QHash<QString, QSize> parentBefore;
    for (int step = 0; step < 2; ++step) {
        form->resize(sizes[step]);
        QTRY_COMPARE(form->size(), sizes[step]);
        for (const Design &d : Controls) {
            if (!isWidgetKind(d.kind))
                continue;
            const QString name = QLatin1String(d.name);
            auto *w = qobject_cast<QWidget *>(control(d.name));
            const QSize parentNow = w->parentWidget()->size();
            const QByteArray anchors(d.anchors);
            // Docked to the left edge: the design width stays, and the height runs from the top
            // down to the status bar.
            if (anchors == "<") {
                QCOMPARE(w->geometry(), QRect(0, 0, d.place.width(),
                                              form->height() - form->statusBar()->height()));
            } else if (anchors == "_") {
                // Docked to the bottom edge: the design height stays, and the width follows the
                // window. At 1600 x 900 the strip is 1600 wide and ends at the lower edge.
                QCOMPARE(w->geometry(), QRect(0, form->height() - d.place.height(), form->width(),
                                              d.place.height()));
            } else if (step == 1) {
                // Growth is taken from the control's own parent, not the window, because a group
                // box need not grow as much as the window does. For a direct child of the window
                // it is (320, -124).
                const QSize grow = parentNow - parentBefore[name];
                QCOMPARE(w->geometry(), anchoredMove(before[name], anchors, grow));
            }
            // Stored after the check, so the second step still compares with the values of the
            // first.
            before[name] = w->geometry();
            parentBefore[name] = parentNow;
        }
        // The arrows stay at their design places whatever the size.
        QCOMPARE(form->leftArrow()->geometry(), design(QStringLiteral("Label16"))->place);
        QCOMPARE(form->rightArrow()->geometry(), design(QStringLiteral("Label17"))->place);
    }
}

void TestWindow::coversThePrimaryScreenWithoutBorder()
{
    // Taken at construction, before the window was shown.
    MainWindow fresh;
    QVERIFY(fresh.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(fresh.geometry(), QGuiApplication::primaryScreen()->geometry());
    // The window that init() has shown must still have this geometry, so showing it may neither
    // move nor shrink it.
    QCOMPARE(form->geometry(), QGuiApplication::primaryScreen()->geometry());
}

void TestWindow::fontsRenderChinese_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("Form1") << QStringLiteral("Form1");
    // Controls without a pixel size in the table get no row. fontsRenderChinese() uses the widget
    // cast without testing it, so only names of widgets may be listed here.
    for (const Design &d : Controls)
        if (d.px > 0)
            QTest::newRow(d.name) << QString::fromLatin1(d.name);
}

void TestWindow::fontsRenderChinese()
{
    QFETCH(QString, name);
    const QFont font = qobject_cast<QWidget *>(control(name.toLatin1().constData()))->font();
    // QFontInfo gives the family that was really found, which may differ from the one the font
    // asked for.
    const QString family = QFontInfo(font).family();
    QVERIFY2(QFontDatabase::families(QFontDatabase::SimplifiedChinese).contains(family),
             qPrintable(family));
    // The face itself has the glyph, not a fallback behind it: no empty boxes.
    QVERIFY2(QFontMetrics(font).inFont(QChar(0x62BD)), qPrintable(family)); // 抽
    QVERIFY2(QFontMetrics(font).inFont(QChar(0x5956)), qPrintable(family)); // 奖
}

void TestWindow::windowBackground()
{
    QCOMPARE(form->palette().color(QPalette::Window), WindowColour);
    QCOMPARE(form->palette().color(QPalette::WindowText), Navy);
    QCOMPARE(form->font().pixelSize(), 13);
    // A spot that no control covers shows the window's own colour.
    const QImage image = form->grab().toImage();
    // A negative x means that nothing has been found yet. The outer loop tests it because the
    // break leaves only the inner loop.
    QPoint bare(-1, -1);
    for (int y = 0; y < form->height() && bare.x() < 0; y += 7)
        for (int x = 0; x < form->width(); x += 7)
            if (!form->childAt(x, y)) {
                bare = {x, y};
                break;
            }
    QVERIFY(bare.x() >= 0);
    // The grabbed image is in device pixels while the spot is in window coordinates. At a ratio of
    // 2 the spot (7, 14) is pixel (14, 28).
    QCOMPARE(QColor(image.pixel(bare * image.devicePixelRatio())), WindowColour);
}

void TestWindow::whichBoxesTakeTyping_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("takesTyping");
    QTest::newRow("Memo1 participants") << QStringLiteral("Memo1") << true;
    QTest::newRow("Memo2 rolling list") << QStringLiteral("Memo2") << false;
    QTest::newRow("Memo3 results") << QStringLiteral("Memo3") << false;
    QTest::newRow("Memo4 hint") << QStringLiteral("Memo4") << true;
    QTest::newRow("Edit2 current pick") << QStringLiteral("Edit2") << true;
}

// Clicks into the box and types, as the operator would, then looks only at whether the text
// changed. A box that refuses typing must come out exactly as it was.
void TestWindow::whichBoxesTakeTyping()
{
    QFETCH(QString, name);
    QFETCH(bool, takesTyping);
    auto *w = qobject_cast<QWidget *>(control(name.toLatin1().constData()));
    // The boxes are of two kinds, so the text comes from QLineEdit where the cast succeeds and
    // from LineBox otherwise.
    auto textOf = [w] {
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            return edit->text();
        return dynamic_cast<plat::LineBox *>(w)->text();
    };
    const QString before = textOf();
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClicks(w, QStringLiteral("zq"));
    QCOMPARE(textOf() != before, takesTyping);
}

void TestWindow::tabOrderFollowsTheDesign()
{
    // The focus chain, read from the window on, with only the design's
    // controls kept, must list each parent's controls in the design's order.
    QList<QWidget *> chain;
    QWidget *w = form.get();
    do {
        // The chain also holds inner widgets, such as the field inside the combo box, and these
        // are dropped. It is circular, so the walk ends when it is back at the window.
        if (design(w->objectName()) && w != form.get())
            chain << w;
        w = w->nextInFocusChain();
    } while (w != form.get() && chain.size() < 1000);

    // The table's order within one parent is the expected tab order. Parents are compared one by
    // one, so it does not matter how the chain runs between them.
    QHash<QString, QStringList> expected;
    for (const Design &d : Controls)
        if (isWidgetKind(d.kind))
            expected[QLatin1String(d.parent)] << QLatin1String(d.name);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QStringList actual;
        for (QWidget *c : std::as_const(chain))
            if (QLatin1String(design(c->objectName())->parent) == it.key())
                actual << c->objectName();
        QCOMPARE(actual, it.value());
    }

    // Tab pressed from the prize selector walks on through the draw group
    // in the design's order.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->prizeSelector()->setFocus();
    const QStringList group = expected[QStringLiteral("GroupBox2")];
    int at = int(group.indexOf(QStringLiteral("ComboBox1")));
    // Tab may pass over entries that take no focus, such as labels, so the index has only to rise,
    // not to rise by one. A control outside the group has index -1 and fails.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QString name = QApplication::focusWidget()->objectName();
        const int next = int(group.indexOf(name));
        QVERIFY2(next > at, qPrintable(name));
        at = next;
    }
}

void TestWindow::pickFieldLiesOverTheRollingList()
{
    const QRect pick = form->pickField()->geometry();
    const QRect list = form->rollingList()->geometry();
    // Each geometry is relative to its parent, so comparing the two rectangles makes sense only
    // when both have the same one.
    QCOMPARE(form->pickField()->parentWidget(), form->rollingList()->parentWidget());
    QVERIFY(list.contains(pick));
    // One pixel is allowed for rounding: center() uses whole numbers, so an odd and an even width
    // cannot always meet exactly.
    QVERIFY(qAbs(pick.center().x() - list.center().x()) <= 1);
    // On top: a click on the overlap reaches the pick field, not the list.
    QCOMPARE(form->drawGroup()->childAt(pick.center()), form->pickField());
    // Lines added to the list do not bury it.
    for (int i = 0; i < 50; ++i)
        form->rollingList()->append(QStringLiteral("1380013800%1").arg(i % 10));
    QCOMPARE(form->drawGroup()->childAt(pick.center()), form->pickField());
}

void TestWindow::prizeSelector()
{
    // Eighteen entries, in this order. enterInPrizeSelectorAddsNoItem() relies on the same number.
    const QStringList items{QStringLiteral("一等奖"), QStringLiteral("二等奖"), QStringLiteral("三等奖"),
                            QStringLiteral("四等奖"), QStringLiteral("五等奖"), QStringLiteral("参与奖"),
                            QStringLiteral("服务奖"), QStringLiteral("明星奖"), QStringLiteral("幸运奖"),
                            QStringLiteral("项目一"), QStringLiteral("项目二"), QStringLiteral("项目三"),
                            QStringLiteral("其它项目"), QStringLiteral("第一次"), QStringLiteral("第二次"),
                            QStringLiteral("第三次"), QStringLiteral("第四次"), QStringLiteral("第五次")};
    QStringList actual;
    for (int i = 0; i < form->prizeSelector()->count(); ++i)
        actual << form->prizeSelector()->itemText(i);
    QCOMPARE(actual, items);
    // The prompt is only text in the field and not an entry of the list, so it cannot be picked
    // again from there.
    QCOMPARE(form->prizeSelector()->currentText(), QStringLiteral("选择奖项设置"));
    QVERIFY(form->prizeSelector()->isEditable());
}

// By default an editable QComboBox appends the typed text to its list on Enter. Here the list must
// stay at 18 entries, while the typed name stays in the field and can be used as the prize.
void TestWindow::enterInPrizeSelectorAddsNoItem()
{
    QLineEdit *edit = form->prizeSelector()->lineEdit();
    edit->selectAll();
    typeText(edit, QStringLiteral("特别奖"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(form->prizeSelector()->count(), 18);
    QCOMPARE(form->prizeSelector()->findText(QStringLiteral("特别奖")), -1);
    QCOMPARE(form->prizeSelector()->currentText(), QStringLiteral("特别奖"));
}

void TestWindow::typedPrizeIsNoSelection()
{
    // Typing an item's name selects nothing: only Enter or a real choice
    // enters the prize in the results, and leaving the box is neither.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QLineEdit *edit = form->prizeSelector()->lineEdit();
    form->prizeSelector()->setFocus();
    // With the prompt selected, the first key replaces it; otherwise the name would be added to
    // the prompt.
    edit->selectAll();
    typeText(edit, QStringLiteral("二等奖"));
    QCOMPARE(form->prizeSelector()->currentText(), QStringLiteral("二等奖"));
    QTest::mouseClick(form->quotaField(), Qt::LeftButton);
    // Makes sure the focus has really left the selector, since the next check is about what
    // leaving does. The typed name is an entry of the list, so a match on text alone could have
    // been taken for a choice.
    QCOMPARE(QApplication::focusWidget(), form->quotaField());
    QCOMPARE(form->resultsBox()->text(), QString());
}

void TestWindow::statusBarPanels()
{
    QList<QLabel *> panels;
    for (int k = 1; k <= 3; ++k) {
        auto *panel =
            form->statusBar()->findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(k));
        QVERIFY2(panel, qPrintable(QStringLiteral("StatusPanel%1").arg(k)));
        QVERIFY(panel->isVisible());
        panels << panel;
    }
    // The first two panels are checked only for having some text; the third has a fixed one.
    QVERIFY(!panels[0]->text().trimmed().isEmpty());
    QVERIFY(!panels[1]->text().trimmed().isEmpty());
    QCOMPARE(panels[2]->text(), QStringLiteral("点击标题和框框 可以更改"));
    // The first two panels have fixed widths. The last one takes what is left and only needs to
    // keep a minimum.
    QCOMPARE(panels[0]->width(), 300);
    QCOMPARE(panels[1]->width(), 340);
    QVERIFY(panels[2]->width() >= 50);
    // Side by side, in order, left to right.
    QVERIFY(panels[0]->x() < panels[1]->x() && panels[1]->x() < panels[2]->x());
}

void TestWindow::acceleratorsAndHiddenButton()
{
    QCOMPARE(form->saveButton()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_S));
    QCOMPARE(form->importButton()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_E));
    QCOMPARE(form->exitButton()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));
    // The clear button must have no accelerator at all.
    QVERIFY(form->clearButton()->shortcut().isEmpty());
    // isHidden() means that the button itself was hidden, while isVisible() is also false when
    // only a parent is. Together they show that the button starts out hidden in its own right.
    QVERIFY(form->stopRollingButton()->isHidden());
    QVERIFY(!form->stopRollingButton()->isVisible());
}

void TestWindow::altXClosesTheWindow()
{
    form->activateWindow();
    // Qt matches shortcuts only for the active window, so without this wait the key could go
    // nowhere.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // The key goes to a text box and not to the exit button, so the accelerator has to work while
    // the operator is typing elsewhere.
    QTest::keyClick(form->hintBox(), Qt::Key_X, Qt::AltModifier);
    QTRY_VERIFY(!form->isVisible());
}

void TestWindow::tabLeavesMultiLineBoxes_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("next");

    QTest::newRow("Memo1, Tab") << QStringLiteral("Memo1") << int(Qt::Key_Tab) << QStringLiteral("Button1");
    // Qt reports Shift+Tab as a key of its own, Key_Backtab, so the table names that key instead
    // of Tab with a modifier.
    QTest::newRow("Memo1, Shift+Tab") << QStringLiteral("Memo1") << int(Qt::Key_Backtab)
                                      << QStringLiteral("title");
    QTest::newRow("Memo4, Tab") << QStringLiteral("Memo4") << int(Qt::Key_Tab) << QStringLiteral("Button4");
    // Memo3 takes no typing, yet Tab must leave it just as it leaves the boxes that do.
    QTest::newRow("Memo3, Tab") << QStringLiteral("Memo3") << int(Qt::Key_Tab) << QStringLiteral("BitBtn3");
    QTest::newRow("Memo3, Shift+Tab") << QStringLiteral("Memo3") << int(Qt::Key_Backtab)
                                      << QStringLiteral("Edit3");
}

void TestWindow::tabLeavesMultiLineBoxes()
{
    // Tab walks the tab order out of a multi-line box, as from any other
    // control; it puts no tab character in the box.
    QFETCH(QString, box);
    QFETCH(int, key);
    QFETCH(QString, next);

    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    auto *memo = form->findChild<QWidget *>(box);
    auto *lines = dynamic_cast<plat::LineBox *>(memo);
    QVERIFY(memo && lines);
    memo->setFocus(Qt::MouseFocusReason);
    // Puts the cursor at the end with nothing selected, so a tab character that slipped in would
    // lengthen the text. The focus check after it confirms that the box still has the keys.
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), memo);
    const QString before = lines->text();

    QTest::keyClick(memo, Qt::Key(key));
    QCOMPARE(lines->text(), before);
    QCOMPARE(QApplication::focusWidget()->objectName(), next);
}

void TestWindow::enterClicksFocusedButton_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("held"); // the key stays down and repeats
    QTest::addColumn<QStringList>("messages");

    const QString deleteLine = QStringLiteral("Button5");
    QTest::newRow("删除一行, Enter") << deleteLine << int(Qt::Key_Return) << false << QStringList();
    QTest::newRow("删除一行, keypad Enter") << deleteLine << int(Qt::Key_Enter) << false << QStringList();
    QTest::newRow("删除一行, Space, as ever") << deleteLine << int(Qt::Key_Space) << false << QStringList();
    // Holding the key sends repeated presses, and only the first may click; otherwise one long
    // press would delete several lines.
    QTest::newRow("删除一行, Enter held: once") << deleteLine << int(Qt::Key_Return) << true << QStringList();
    QTest::newRow("清除项目(C), Enter") << QStringLiteral("Button4") << int(Qt::Key_Return) << false
                                   << QStringList();
    // The start button, with the prize left unset, says so.
    QTest::newRow("开始抽奖, Enter") << QStringLiteral("BitBtn2") << int(Qt::Key_Return) << false
                                 << QStringList{QStringLiteral("抽奖之前请设置奖项！")};
}

void TestWindow::enterClicksFocusedButton()
{
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(bool, held);
    QFETCH(QStringList, messages);

    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // Gives the delete button something to work on: three lines in the results, of which one click
    // must leave two.
    for (const char *line : {"一等奖", "张三", "李四"})
        form->results().addPrize(QString::fromUtf8(line));
    auto *b = form->findChild<QPushButton *>(button);
    QVERIFY(b);
    b->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), b);
    QSignalSpy clicks(b, &QPushButton::clicked);

    if (held) {
        // A press, three repeats while it is held, the release.
        QTest::keyPress(b, Qt::Key(key));
        for (int i = 0; i < 3; ++i) {
            // QTest sends no auto-repeat presses, so the event is built by hand; the last argument
            // marks it as a repeat.
            QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QStringLiteral("\r"), true);
            QApplication::sendEvent(b, &repeat);
        }
        QTest::keyRelease(b, Qt::Key(key));
    } else {
        QTest::keyClick(b, Qt::Key(key));
    }
    // With the key held there are four presses in all, one real and three repeated, and still one
    // click.
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(watch->texts(), messages);
    // The expected message has been compared, so it is taken out of the watch; left there, it
    // would make cleanup() fail the test.
    watch->clear();
    if (button == QLatin1String("Button5"))
        QCOMPARE(form->resultsBox()->count(), 2);
    if (button == QLatin1String("Button4"))
        QCOMPARE(form->participantList()->text(), QString());
}

void TestWindow::pasteKeepsFirstLine_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("from");   // the selection the paste replaces,
    QTest::addColumn<int>("length"); // or the cursor when it is empty
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<bool>("byMenu"); // the context menu's paste, not Ctrl+V
    QTest::addColumn<QString>("after");

    const QString prize = QStringLiteral("ComboBox1");
    const QString title = QStringLiteral("title");
    // The prompt has six characters, so start 0 and length 6 select all of it and the paste
    // replaces it.
    QTest::newRow("prize: name and a break") << prize << QStringLiteral("选择奖项设置") << 0 << 6
                                             << QStringLiteral("特等奖\n") << false << QStringLiteral("特等奖");
    QTest::newRow("prize: two lines, from the menu")
        << prize << QStringLiteral("选择奖项设置") << 0 << 6 << QStringLiteral("特等奖\r\n一等奖") << true
        << QStringLiteral("特等奖");
    QTest::newRow("quota: CR LF") << QStringLiteral("Edit1") << QStringLiteral("1") << 0 << 1
                                  << QStringLiteral("5\r\n6") << false << QStringLiteral("5");
    QTest::newRow("quota: no break, taken whole")
        << QStringLiteral("Edit1") << QStringLiteral("1") << 0 << 1 << QStringLiteral("12") << false
        << QStringLiteral("12");
    // A carriage return alone counts as a line break too, so "30\r" gives "30".
    QTest::newRow("interval: CR alone") << QStringLiteral("Edit3") << QStringLiteral("10") << 0 << 2
                                        << QStringLiteral("30\r") << false << QStringLiteral("30");
    // Length 0 means no selection. The cursor stands after the second character, so only the first
    // pasted line goes in there and the old text goes on behind it.
    QTest::newRow("title: into the middle, the rest stays")
        << title << QStringLiteral("欢迎使用抽奖平台!") << 2 << 0 << QStringLiteral("年会\n抽奖") << false
        << QStringLiteral("欢迎年会使用抽奖平台!");
    // The pasted text begins with a break, so its first line is empty. All nine characters are
    // selected and get replaced by nothing.
    QTest::newRow("title: a break first replaces the selection with nothing")
        << title << QStringLiteral("欢迎使用抽奖平台!") << 0 << 9 << QStringLiteral("\n第二行") << true
        << QString();
    QTest::newRow("pick field: a list of numbers")
        << QStringLiteral("Edit2") << QString() << 0 << 0 << QStringLiteral("13800138000\n13912345678\n")
        << false << QStringLiteral("13800138000");
}

void TestWindow::pasteKeepsFirstLine()
{
    QFETCH(QString, field);
    QFETCH(QString, before);
    QFETCH(int, from);
    QFETCH(int, length);
    QFETCH(QString, pasted);
    QFETCH(bool, byMenu);
    QFETCH(QString, after);

    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // The selector's field does not carry the name in the table, so it is fetched through the
    // combo box; the other fields are found by name.
    QLineEdit *edit = field == QLatin1String("ComboBox1") ? form->prizeSelector()->lineEdit()
                                                          : form->findChild<QLineEdit *>(field);
    QVERIFY(edit);
    edit->setFocus(Qt::MouseFocusReason);
    QCOMPARE(edit->text(), before);
    if (length > 0)
        edit->setSelection(from, length);
    else
        edit->setCursorPosition(from);
    // The clipboard belongs to the whole application, so each row sets its own text just before
    // pasting.
    QGuiApplication::clipboard()->setText(pasted);

    // Keys go where the focus is: to the prize selector itself, which hands
    // them to its field.
    QWidget *focused = QApplication::focusWidget();
    // Calls the field's paste slot directly, so the first-line rule has to hold there too and not
    // only where Ctrl+V is handled.
    if (byMenu)
        edit->paste();
    else
        QTest::keySequence(focused, QKeySequence::Paste);
    QCOMPARE(edit->text(), after);

    // The caption follows the title field for pasted text as it does for typed text.
    if (field == QLatin1String("title"))
        QCOMPARE(form->windowTitle(), after);
    if (field == QLatin1String("ComboBox1")) {
        // Enter enters the prize once, on one line.
        QTest::keyClick(focused, Qt::Key_Return);
        // The results box ends each entry with CR LF. A break left in the name would show up here
        // as a second line.
        QCOMPARE(form->resultsBox()->text(), after + QStringLiteral("\r\n"));
    }
    // The field is in seconds and the timer in milliseconds: "30" gives 30000.
    if (field == QLatin1String("Edit3"))
        QCOMPARE(form->drawTimer()->interval(), after.toUInt() * 1000);
}

void TestWindow::titleSetsWindowCaptionOnEveryKey()
{
    // With everything selected, one Delete empties the field, and the caption has to become empty
    // with it instead of keeping the last title.
    form->titleField()->selectAll();
    QTest::keyClick(form->titleField(), Qt::Key_Delete);
    QCOMPARE(form->windowTitle(), QString());
    const QString typed = QStringLiteral("年会抽奖 2024");
    for (const QChar c : typed) {
        // Compares after each key, so a caption that is updated only on Enter or on leaving the
        // field fails at the first character.
        typeText(form->titleField(), QString(c));
        QCOMPARE(form->windowTitle(), form->titleField()->text());
    }
    // The loop only shows that caption and field agree; this shows that they agree on what was
    // typed.
    QCOMPARE(form->windowTitle(), typed);
}

void TestWindow::startsWithDesignTitleAndTimer()
{
    QCOMPARE(form->windowTitle(), QStringLiteral("欢迎使用抽奖平台!"));
    QCOMPARE(form->titleField()->text(), QStringLiteral("欢迎使用抽奖平台!"));
    // The design "10" in the interval field raised no change: the timer
    // keeps its own design interval.
    QVERIFY(!form->drawTimer()->isEnabled());
    // Had the field's "10" been taken over at the start, this would be 10000 instead of 20000.
    QCOMPARE(form->drawTimer()->interval(), 20000u);
    // No period has ever begun, which says more than the timer being off now: it was not switched
    // on and off again while the window was built.
    QCOMPARE(form->drawTimer()->periodsStarted(), quint64(0));
    QVERIFY(!form->session().isRolling());
    QVERIFY(!form->session().worker());
}

// The tests need widgets, so this main creates a full QApplication, unlike the timer test.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
