// Scrolling the participant box of the real window: the scroll bar and the
// view agree row by row, with entries that wrap and entries longer than the
// box, and the end of the list stays at the bottom of the box when entries
// leave it, as in a stock text box.
//
// Where a row stands is read through the box's accessibility interface:
// the text offset at a point of the viewport.

#include "tests/modalwatch.h"
#include "ui/mainwindow.h"

#include <QAccessible>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

#include <memory>

namespace {

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Entries that wrap to two rows in the participant box.
QString wrapping(int entries)
{
    QStringList lines;
    for (int i = 0; i < entries; ++i)
        lines << s("张%1 13800000000").arg(i, 4, 10, QChar(u'0'));
    return lines.join(s("\r\n"));
}

QString longEntry(int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(u'0' + i % 10);
    return text;
}

QString shortEntries(int first, int entries)
{
    QStringList lines;
    for (int i = first; i < first + entries; ++i)
        lines << s("李%1").arg(i);
    return lines.join(s("\r\n"));
}

} // namespace

class TestMemoScroll : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void barMovesTheViewByRows_data();
    void barMovesTheViewByRows();
    void pagesAsAStockBox();
    void endStaysAtTheBottom_data();
    void endStaysAtTheBottom();

private:
    // The text offset at the start of the view's row `row` (from 0).
    int rowStart(int row) const;
    // The text offset at the end of that row.
    int rowEnd(int row) const;
    int rowHeight() const { return form->participantList()->cursorRect().height(); }

    std::unique_ptr<ModalWatch> watch;
    std::unique_ptr<MainWindow> form;
};

void TestMemoScroll::init()
{
    watch = std::make_unique<ModalWatch>();
    form = std::make_unique<MainWindow>();
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
}

void TestMemoScroll::cleanup()
{
    form.reset();
    QVERIFY2(watch->seen().isEmpty(), qPrintable(watch->texts().join(u'|')));
    watch.reset();
}

int TestMemoScroll::rowStart(int row) const
{
    QWidget *view = form->participantList()->viewport();
    const QPoint at(1, 1 + row * rowHeight() + rowHeight() / 2);
    return QAccessible::queryAccessibleInterface(form->participantList())
        ->textInterface()
        ->offsetAtPoint(view->mapToGlobal(at));
}

int TestMemoScroll::rowEnd(int row) const
{
    QWidget *view = form->participantList()->viewport();
    const QPoint at(view->width() - 1, 1 + row * rowHeight() + rowHeight() / 2);
    return QAccessible::queryAccessibleInterface(form->participantList())
        ->textInterface()
        ->offsetAtPoint(view->mapToGlobal(at));
}

void TestMemoScroll::barMovesTheViewByRows_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("entries that wrap") << wrapping(60);
    QTest::newRow("one entry of 20,000 characters") << longEntry(20000);
    QTest::newRow("short entries around a long one")
        << shortEntries(0, 5) + s("\r\n") + longEntry(20000) + s("\r\n") + shortEntries(5, 5);
}

// Each step of the bar, by a row (an arrow or the wheel) or by a page (a
// click on the track), brings to the top the row that stood that many rows
// down; every row of the text is reached, the last at the bottom of the box.
void TestMemoScroll::barMovesTheViewByRows()
{
    QFETCH(QString, text);
    plat::ListMemo *memo = form->participantList();
    memo->setText(text);
    QScrollBar *bar = memo->verticalScrollBar();
    const int page = bar->pageStep();
    // The rows fully in view.
    QCOMPARE(page, (memo->viewport()->height() - 1) / rowHeight());
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(rowStart(0), 0);

    const int length = static_cast<int>(memo->text().size());
    int steps = 0;
    while (bar->value() < bar->maximum()) {
        const bool byPage = steps % 3 == 2;
        const int expected = rowStart(byPage ? page : 1);
        const int before = bar->value();
        bar->triggerAction(byPage ? QAbstractSlider::SliderPageStepAdd
                                  : QAbstractSlider::SliderSingleStepAdd);
        if (bar->value() == bar->maximum() && byPage)
            break; // the last page may be shorter
        QCOMPARE(bar->value(), before + (byPage ? page : 1));
        QCOMPARE(rowStart(0), expected);
        QVERIFY2(++steps < 5000, "the bar never reaches its end");
    }
    // The end of the text on the last row in view, and nothing below it.
    QCOMPARE(rowEnd(page - 1), length);
    QVERIFY(rowStart(page - 2) < rowStart(page - 1));

    // And back: a row up brings back the row above.
    const int top = rowStart(0);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(rowStart(1), top);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    QCOMPARE(rowStart(0), 0);
}

// A page down on the bar shows what a stock text box shows, given the same
// text, width and font, wrapping anywhere as the participant box does.
void TestMemoScroll::pagesAsAStockBox()
{
    plat::ListMemo *memo = form->participantList();
    memo->setText(wrapping(60));
    QPlainTextEdit stock;
    stock.setFrameShape(QFrame::NoFrame);
    stock.document()->setDocumentMargin(1);
    stock.setWordWrapMode(QTextOption::WrapAnywhere);
    stock.setFont(memo->font());
    stock.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    stock.setPlainText(memo->text());
    const int barWidth = memo->verticalScrollBar()->width();
    stock.resize(memo->viewport()->width() + barWidth, memo->viewport()->height());
    stock.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stock));
    QCOMPARE(stock.viewport()->size(), memo->viewport()->size());
    QCOMPARE(stock.verticalScrollBar()->pageStep(), memo->verticalScrollBar()->pageStep());

    const auto firstEntry = [](QPlainTextEdit &box) {
        return box.cursorForPosition(QPoint(2, 2)).blockNumber();
    };
    for (int page = 0; page < 4; ++page) {
        memo->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        stock.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(memo->firstVisibleBlock(), firstEntry(stock));
        QCOMPARE(memo->verticalScrollBar()->value(), stock.verticalScrollBar()->value());
    }
}

void TestMemoScroll::endStaysAtTheBottom_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("cutFrom"); // -1: entries leave as drawn winners do
    QTest::newRow("the end cut") << shortEntries(0, 1000) << 1000 << 500;
    QTest::newRow("eight winners at the bottom") << shortEntries(0, 30) << 30 << -1;
    QTest::newRow("the end of wrapping entries cut") << wrapping(1000) << 1000 << 500;
}

// With the list's end in view, entries leave: the box keeps the new end at
// its bottom and shows as many entries as fit, never blank rows while
// entries hide above, and the bar stands at its end.
void TestMemoScroll::endStaysAtTheBottom()
{
    QFETCH(QString, text);
    QFETCH(int, entries);
    QFETCH(int, cutFrom);
    plat::ListMemo *memo = form->participantList();
    memo->setText(text);
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    QScrollBar *bar = memo->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());

    if (cutFrom >= 0) {
        memo->setCursorPosition({cutFrom, 0});
        QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(memo, Qt::Key_Delete);
        QCOMPARE(memo->count(), cutFrom);
    } else {
        // As the draw records each winner: every equal line leaves.
        for (int k = 1; k <= 8; ++k)
            memo->removeEqual(memo->line(entries - k));
        QCOMPARE(memo->count(), entries - 8);
    }
    const int page = bar->pageStep();
    const int length = static_cast<int>(memo->text().size());
    QCOMPARE(rowEnd(page - 1), length);
    QVERIFY(rowStart(page - 2) < rowStart(page - 1));
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(bar->maximum() > 0);
    // The bar's rows above the view are the rows the view has above it.
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    QCOMPARE(rowStart(0), 0);
}

QTEST_MAIN(TestMemoScroll)
#include "tst_memoscroll.moc"
