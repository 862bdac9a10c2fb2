// The participant box against a stock Qt text box: the same keys and
// clicks on a ListMemo and a QPlainTextEdit of the same size and text must
// leave the same text, selection and insertion point. Also its undo, which
// takes back the operator's edits and nothing the program did, and drops.

#include "platform/core/lines/linedocument.h"
#include "platform/core/lines/linemirror.h"
#include "platform/core/lines/linestore.h"
#include "platform/widgets/listmemo.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QtTest>

#include <memory>

using plat::ListMemo;
using plat::TextPos;

Q_DECLARE_METATYPE(TextPos)

namespace {

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The selection's anchor and insertion point as block:column, then the text.
QString stateOf(const QPlainTextEdit &edit)
{
    const QTextCursor c = edit.textCursor();
    const QTextDocument *doc = edit.document();
    const auto at = [doc](int position) {
        const QTextBlock b = doc->findBlock(position);
        return QStringLiteral("%1:%2").arg(b.blockNumber()).arg(position - b.position());
    };
    return at(c.anchor()) + QStringLiteral(" ") + at(c.position()) + QStringLiteral(" | ") +
           edit.toPlainText();
}

QString stateOf(const ListMemo &memo)
{
    const auto at = [](TextPos p) { return QStringLiteral("%1:%2").arg(p.block).arg(p.column); };
    return at(memo.anchorPosition()) + QStringLiteral(" ") + at(memo.cursorPosition()) +
           QStringLiteral(" | ") +
           QString(memo.text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

const char *keyName(QKeySequence::StandardKey key)
{
    return QMetaEnum::fromType<QKeySequence::StandardKey>().valueToKey(key);
}

// Short entries that never wrap, with words of letters and of Chinese, and
// enough of them to page through.
QString fixture()
{
    QStringList lines;
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("entry %1 alpha-beta gamma").arg(i) << s("张三 李四") << QString();
    return lines.join(u'\n');
}

} // namespace

class TestListMemo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void standardKeys_data();
    void standardKeys();
    void undoRedo_data();
    void undoRedo();
    void programChangesForgetTheHistory_data();
    void programChangesForgetTheHistory();
    void clicks_data();
    void clicks();
    void dragHeldBelowScrollsOn();
    void pageKeysKeepTheCaretsRow();
    void heldFurtherOutScrollsFaster();
    void dropFromElsewhereInserts();
    void dragHeldNearTheEdgeScrollsToTheDrop();
    void splitListSetAsText_data();
    void splitListSetAsText();
    void sharedListFollowsAsQtsOwn_data();
    void sharedListFollowsAsQtsOwn();
    void listGoneBeforeItsBox();

private:
    // Both boxes get `fixture()`, the insertion point at block 3 column 3,
    // and a few typed letters, so an undo has something to take back.
    void prepare();
    void keyOnBoth(const QKeySequence &sequence);

    std::unique_ptr<QWidget> window;
    QPlainTextEdit *edit = nullptr;
    ListMemo *memo = nullptr;
};

void TestListMemo::init()
{
    window = std::make_unique<QWidget>();
    window->resize(840, 400);
    edit = new QPlainTextEdit(window.get());
    edit->setGeometry(0, 0, 400, 400);
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo = new ListMemo(window.get());
    memo->setGeometry(420, 0, 400, 400);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
}

void TestListMemo::cleanup()
{
    window.reset();
}

void TestListMemo::prepare()
{
    edit->setPlainText(fixture());
    memo->setText(fixture());
    QTextCursor c = edit->textCursor();
    c.setPosition(edit->document()->findBlockByNumber(3).position() + 3);
    edit->setTextCursor(c);
    memo->setCursorPosition({3, 3});
    QTest::keyClicks(edit, QStringLiteral("xy"));
    QTest::keyClicks(memo, QStringLiteral("xy"));
    QCOMPARE(stateOf(*memo), stateOf(*edit));
}

void TestListMemo::keyOnBoth(const QKeySequence &sequence)
{
    edit->setFocus();
    QTest::keySequence(edit, sequence);
    memo->setFocus();
    QTest::keySequence(memo, sequence);
}

void TestListMemo::standardKeys_data()
{
    QTest::addColumn<QKeySequence>("sequence");
    QTest::addColumn<bool>("selectFirst");
    // Every binding of every standard key on this platform, as a stock text
    // box has it, from a bare insertion point and from a selection.
    const QMetaEnum keys = QMetaEnum::fromType<QKeySequence::StandardKey>();
    for (int k = 0; k < keys.keyCount(); ++k) {
        const auto key = static_cast<QKeySequence::StandardKey>(keys.value(k));
        // A page is as many rows as each box's own line height lets it show.
        // A line separator is a new entry in the box, a line inside the
        // entry in the stock box: the text is the same, the block numbers not.
        if (key == QKeySequence::MoveToNextPage || key == QKeySequence::MoveToPreviousPage ||
            key == QKeySequence::SelectNextPage || key == QKeySequence::SelectPreviousPage ||
            key == QKeySequence::InsertLineSeparator)
            continue;
        for (const QKeySequence &sequence : QKeySequence::keyBindings(key)) {
            for (bool select : {false, true}) {
                QTest::addRow("%s %s%s", keyName(key), qPrintable(sequence.toString()),
                              select ? " on a selection" : "")
                    << sequence << select;
            }
        }
    }
}

void TestListMemo::standardKeys()
{
    QFETCH(QKeySequence, sequence);
    QFETCH(bool, selectFirst);
    prepare();
    if (selectFirst) {
        keyOnBoth(QKeySequence(Qt::ShiftModifier | Qt::Key_Down));
        keyOnBoth(QKeySequence(Qt::ShiftModifier | Qt::Key_Right));
        QCOMPARE(stateOf(*memo), stateOf(*edit));
    }
    keyOnBoth(sequence);
    QCOMPARE(stateOf(*memo), stateOf(*edit));
    // And once more, so that a second undo or a redo after it is checked too.
    keyOnBoth(sequence);
    QCOMPARE(stateOf(*memo), stateOf(*edit));
}

void TestListMemo::undoRedo_data()
{
    QTest::addColumn<QList<QKeySequence>>("keys");
    QTest::addColumn<QString>("typed");
    const QKeySequence undo(QKeySequence::Undo);
    const QKeySequence redo(QKeySequence::Redo);
    const QKeySequence all(QKeySequence::SelectAll);
    const QKeySequence back(Qt::Key_Backspace);
    const QKeySequence del(Qt::Key_Delete);
    const QKeySequence ctrlShiftZ(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z);
    const QKeySequence ctrlY(Qt::ControlModifier | Qt::Key_Y);
    QTest::newRow("select all, a key wipes the list, undo brings it back")
        << QList<QKeySequence>{all, QKeySequence(Qt::Key_Q), undo} << QString();
    QTest::newRow("... and Ctrl+Shift+Z does it again")
        << QList<QKeySequence>{all, QKeySequence(Qt::Key_Q), undo, ctrlShiftZ} << QString();
    QTest::newRow("... and Ctrl+Y does it again")
        << QList<QKeySequence>{all, QKeySequence(Qt::Key_Q), undo, ctrlY} << QString();
    QTest::newRow("typing is taken back at once")
        << QList<QKeySequence>{undo} << QStringLiteral("hello");
    QTest::newRow("backspaces are taken back at once")
        << QList<QKeySequence>{QKeySequence(Qt::Key_End), back, back, back, undo} << QString();
    QTest::newRow("typing mended by backspaces, taken back at once")
        << QList<QKeySequence>{back, back, undo, redo} << QStringLiteral("hello");
    QTest::newRow("typing, backspaces and typing again")
        << QList<QKeySequence>{back, back, QKeySequence(Qt::Key_P), undo, undo} << QStringLiteral("hello");
    QTest::newRow("typing wholly backspaced, then undo")
        << QList<QKeySequence>{back, back, back, undo, undo} << QStringLiteral("abc");
    QTest::newRow("deletes are taken back at once")
        << QList<QKeySequence>{del, del, del, undo, redo} << QString();
    QTest::newRow("a new line, then undo twice")
        << QList<QKeySequence>{QKeySequence(Qt::Key_Return), undo, undo} << QStringLiteral("ab");
    QTest::newRow("cut and paste, undone and redone")
        << QList<QKeySequence>{QKeySequence(Qt::ShiftModifier | Qt::Key_Down),
                               QKeySequence::Cut,
                               QKeySequence(Qt::Key_Down),
                               QKeySequence::Paste,
                               undo,
                               undo,
                               redo,
                               redo}
        << QString();
    QTest::newRow("word deleted by Ctrl+Backspace, undone")
        << QList<QKeySequence>{QKeySequence::DeleteStartOfWord, undo} << QString();
    QTest::newRow("redo after a new edit does nothing")
        << QList<QKeySequence>{undo, QKeySequence(Qt::Key_Z), redo} << QString();
}

void TestListMemo::undoRedo()
{
    QFETCH(QList<QKeySequence>, keys);
    QFETCH(QString, typed);
    prepare();
    QTest::keyClicks(edit, typed);
    QTest::keyClicks(memo, typed);
    for (const QKeySequence &k : keys) {
        keyOnBoth(k);
        QCOMPARE(stateOf(*memo), stateOf(*edit));
    }
}

void TestListMemo::programChangesForgetTheHistory_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("setText") << 0;
    QTest::newRow("append") << 1;
    QTest::newRow("deleteLine") << 2;
    QTest::newRow("removeEqual") << 3;
    // A winner whose line the operator had just taken out: an undo would
    // put it back in the pool.
    QTest::newRow("removeEqual of a line no longer there") << 4;
}

void TestListMemo::programChangesForgetTheHistory()
{
    QFETCH(int, change);
    memo->setText(QStringLiteral("a\nb\nc\n"));
    memo->setFocus();
    memo->setCursorPosition({0, 1});
    QTest::keyClicks(memo, QStringLiteral("xyz"));
    memo->selectAll();
    QTest::keyClick(memo, Qt::Key_Delete);
    QVERIFY(memo->isUndoAvailable());
    switch (change) {
    case 0:
        memo->setText(QStringLiteral("new\n"));
        break;
    case 1:
        memo->append(QStringLiteral("d"));
        break;
    case 2:
        memo->setText(QStringLiteral("p\nq\n"));
        memo->setCursorPosition({1, 1});
        QTest::keyClick(memo, Qt::Key_X);
        memo->deleteLine(0);
        break;
    case 3:
        memo->setText(QStringLiteral("p\nq\n"));
        memo->setCursorPosition({1, 1});
        QTest::keyClick(memo, Qt::Key_X);
        memo->removeEqual(QStringLiteral("p"));
        break;
    case 4:
        memo->removeEqual(QStringLiteral("q"));
        break;
    }
    const QString after = memo->text();
    QVERIFY(!memo->isUndoAvailable());
    QTest::keySequence(memo, QKeySequence::Undo);
    QTest::keySequence(memo, QKeySequence(Qt::ControlModifier | Qt::Key_Z));
    QCOMPARE(memo->text(), after);
    QTest::keySequence(memo, QKeySequence::Redo);
    QCOMPARE(memo->text(), after);
}

void TestListMemo::clicks_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("dragToBlock");
    // Clicks on "alpha" of block 3; a drag after them goes to block 6.
    QTest::newRow("click") << 1 << -1;
    QTest::newRow("double click selects the word") << 2 << -1;
    QTest::newRow("triple click selects the entry") << 3 << -1;
    QTest::newRow("drag") << 1 << 6;
    QTest::newRow("double click, drag by words") << 2 << 6;
    QTest::newRow("triple click, drag by entries") << 3 << 6;
}

void TestListMemo::clicks()
{
    QFETCH(int, count);
    QFETCH(int, dragToBlock);
    edit->setPlainText(fixture());
    memo->setText(fixture());
    for (QWidget *box : {static_cast<QWidget *>(edit), static_cast<QWidget *>(memo)}) {
        QWidget *port = box == edit ? edit->viewport() : memo->viewport();
        const auto caretAt = [&](int block, int column) {
            if (box == edit) {
                QTextCursor c(edit->document()->findBlockByNumber(block));
                c.setPosition(c.position() + column);
                return edit->cursorRect(c);
            }
            memo->setCursorPosition({block, column});
            return memo->cursorRect();
        };
        const QPoint press = caretAt(3, 10).center() + QPoint(3, 0);
        const QPoint to = caretAt(std::max(dragToBlock, 0), 12).center() + QPoint(3, 0);
        for (int k = 0; k < count; ++k) {
            if (k == 1)
                QTest::mouseDClick(port, Qt::LeftButton, {}, press);
            else if (k == 0 || dragToBlock < 0)
                QTest::mouseClick(port, Qt::LeftButton, {}, press);
            else
                QTest::mousePress(port, Qt::LeftButton, {}, press);
        }
        if (dragToBlock >= 0) {
            if (count < 3)
                QTest::mousePress(port, Qt::LeftButton, {}, press);
            QMouseEvent move(QEvent::MouseMove, to, port->mapToGlobal(to), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(port, &move);
            QTest::mouseRelease(port, Qt::LeftButton, {}, to);
        }
        // Past the double-click time, so the next box starts afresh.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
    }
    QCOMPARE(stateOf(*memo), stateOf(*edit));
}

void TestListMemo::dragHeldBelowScrollsOn()
{
    memo->setText(fixture());
    QWidget *port = memo->viewport();
    const QPoint start(20, 10);
    QTest::mousePress(port, Qt::LeftButton, {}, start);
    const QPoint below(20, port->height() + 30);
    QMouseEvent move(QEvent::MouseMove, below, port->mapToGlobal(below), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &move);
    const int top = memo->firstVisibleBlock();
    // Held there, without moving: the view goes on down, the selection with it.
    QTRY_VERIFY(memo->firstVisibleBlock() > top + 10);
    QTest::mouseRelease(port, Qt::LeftButton, {}, below);
    const int stopped = memo->firstVisibleBlock();
    QVERIFY(memo->cursorPosition().block > stopped);
    QCOMPARE(memo->anchorPosition(), (TextPos{0, memo->anchorPosition().column}));
    QTest::qWait(200);
    QCOMPARE(memo->firstVisibleBlock(), stopped);
}

void TestListMemo::heldFurtherOutScrollsFaster()
{
    // As in the stock box: a row a tenth of a second just past the edge, so
    // the operator can stop on an entry, and quicker the further out.
    memo->setText(fixture());
    QWidget *port = memo->viewport();
    QTest::mousePress(port, Qt::LeftButton, {}, QPoint(20, 10));
    const auto holdAt = [&](int y) {
        const QPoint point(20, y);
        QMouseEvent move(QEvent::MouseMove, point, port->mapToGlobal(point), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &move);
    };
    holdAt(port->height() + 2);
    int top = memo->firstVisibleBlock();
    QTest::qWait(350);
    QVERIFY2(memo->firstVisibleBlock() - top <= 5, "more than a row a tenth of a second near the edge");
    holdAt(port->height() + 80);
    top = memo->firstVisibleBlock();
    QTRY_VERIFY_WITH_TIMEOUT(memo->firstVisibleBlock() - top >= 40, 2000);
    QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(20, port->height() + 80));
}

void TestListMemo::dropFromElsewhereInserts()
{
    memo->setText(QStringLiteral("one\ntwo\nthree\n"));
    QWidget *port = memo->viewport();
    memo->setCursorPosition({1, 1});
    const QPoint at = memo->cursorRect().center();
    memo->setCursorPosition({0, 0});
    QMimeData data;
    data.setText(QStringLiteral("new\nnames"));
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(port, &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(port, &move);
    QVERIFY(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(port, &drop);
    QVERIFY(drop.isAccepted());
    QCOMPARE(memo->text(), QStringLiteral("one\r\ntnew\r\nnameswo\r\nthree\r\n"));
    QTest::keySequence(memo, QKeySequence::Undo);
    QCOMPARE(memo->text(), QStringLiteral("one\r\ntwo\r\nthree\r\n"));
}

void TestListMemo::dragHeldNearTheEdgeScrollsToTheDrop()
{
    // A drop into a long list must reach entries out of view: held near the
    // edge, the drag scrolls the view, in this box as in the stock one.
    memo->setText(fixture());
    edit->setPlainText(fixture());
    QMimeData data;
    data.setText(QStringLiteral("new"));
    for (QAbstractScrollArea *box : {static_cast<QAbstractScrollArea *>(edit),
                                     static_cast<QAbstractScrollArea *>(memo)}) {
        QWidget *port = box->viewport();
        const QPoint near(40, port->height() - 5);
        QDragEnterEvent enter(near, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(port, &enter);
        QVERIFY(enter.isAccepted());
        QDragMoveEvent move(near, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(port, &move);
        QTRY_VERIFY2(box->verticalScrollBar()->value() >= 10, box->metaObject()->className());
        // Back in the middle, it stays.
        const QPoint middle(40, port->height() / 2);
        QDragMoveEvent back(middle, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(port, &back);
        const int stopped = box->verticalScrollBar()->value();
        QTest::qWait(300);
        QCOMPARE(box->verticalScrollBar()->value(), stopped);
        QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(port, &drop);
        QVERIFY(drop.isAccepted());
    }
    // Dropped below the first screen, in the entry under the pointer.
    const int dropped = memo->cursorPosition().block;
    QVERIFY(dropped > 20);
    QVERIFY(memo->line(dropped).contains(QStringLiteral("new")));
}

void TestListMemo::pageKeysKeepTheCaretsRow()
{
    // As in the stock box: the view moves by the rows it shows whole, the
    // insertion point keeps its row on the screen and its column through a
    // run of page keys, even where the view stops short at either end; with
    // the view at an end, it goes to the first or last row, in its column.
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("entry %1").arg(i);
    edit->setPlainText(lines.join(u'\n'));
    memo->setText(lines.join(u'\n'));
    QTextCursor c = edit->textCursor();
    c.setPosition(edit->document()->findBlockByNumber(3).position() + 2);
    edit->setTextCursor(c);
    memo->setCursorPosition({3, 2});
    memo->setFocus();
    const int page = memo->firstVisibleBlock() + [&] {
        QTest::keySequence(memo, QKeySequence::MoveToNextPage);
        return memo->firstVisibleBlock();
    }();
    QVERIFY(page > 10);
    QCOMPARE(memo->cursorPosition(), (TextPos{page + 3, 2}));
    QTest::keySequence(memo, QKeySequence::MoveToPreviousPage);
    QCOMPARE(memo->firstVisibleBlock(), 0);
    QCOMPARE(memo->cursorPosition(), (TextPos{3, 2}));
    for (int k = 1; k <= 3; ++k) {
        QTest::keySequence(memo, QKeySequence::MoveToNextPage);
        // The third page is short: the view stops at the end, the row holds.
        QCOMPARE(memo->firstVisibleBlock(), std::min(k * page, 100 - page));
        QCOMPARE(memo->cursorPosition(), (TextPos{memo->firstVisibleBlock() + 3, 2}));
    }
    const int bottomTop = memo->firstVisibleBlock();
    for (int k = 0; k < 2; ++k) {
        QTest::keySequence(memo, QKeySequence::MoveToNextPage);
        QCOMPARE(memo->cursorPosition(), (TextPos{99, 2}));
        QCOMPARE(memo->firstVisibleBlock(), bottomTop);
    }
    QTest::keySequence(memo, QKeySequence::MoveToPreviousPage);
    QCOMPARE(memo->cursorPosition(), (TextPos{bottomTop - page + 3, 2}));
    for (int k = 0; k < 5; ++k)
        QTest::keySequence(memo, QKeySequence::MoveToPreviousPage);
    QCOMPARE(memo->cursorPosition(), (TextPos{0, 2}));

    // The stock box ends the same runs in the same places.
    edit->setFocus();
    for (int k = 0; k < 6; ++k)
        QTest::keySequence(edit, QKeySequence::MoveToNextPage);
    QCOMPARE(edit->textCursor().blockNumber(), 99);
    QCOMPARE(edit->textCursor().positionInBlock(), 2);
    for (int k = 0; k < 6; ++k)
        QTest::keySequence(edit, QKeySequence::MoveToPreviousPage);
    QCOMPARE(edit->textCursor().blockNumber(), 0);
    QCOMPARE(edit->textCursor().positionInBlock(), 2);
}

void TestListMemo::splitListSetAsText_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("scrolledTo"); // -1: to the end
    QTest::addColumn<QString>("text");   // null: no table at all
    const auto list = [](int count) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += s("参与者 %1\r\n").arg(i);
        return text;
    };
    QTest::newRow("a list into an empty box") << QString() << 0 << s("张三\r\n李四\r\n");
    QTest::newRow("a longer list, the view at the end")
        << list(3000) << -1 << list(5000) + s("王五");
    QTest::newRow("no table, the view in the middle") << list(3000) << 1000 << QString();
    QTest::newRow("every kind of break, no final one") << fixture() << 30 << s("a\rb\nc\r\n\r\nd");
    QTest::newRow("an entry longer than a piece laid out at once")
        << list(50) << 10 << QString(9000, u'长') + s("\r\n短\r\n");
}

// An import hands the box its list already split: the box then stands as a
// setText() of the same text leaves it, whatever it showed before.
void TestListMemo::splitListSetAsText()
{
    QFETCH(QString, before);
    QFETCH(int, scrolledTo);
    QFETCH(QString, text);
    auto *split = new ListMemo(window.get());
    split->setGeometry(edit->geometry());
    split->show();
    const plat::LineMirror &textMirror = memo->document()->published();
    const plat::LineMirror &splitMirror = split->document()->published();
    for (ListMemo *box : {memo, split}) {
        box->setText(before);
        box->select({1, 1}, {2, 2});
        box->insertPlainText(QStringLiteral("xy")); // an edit to undo
        QScrollBar *bar = box->verticalScrollBar();
        bar->setValue(scrolledTo < 0 ? bar->maximum() : scrolledTo);
    }
    QCOMPARE(split->firstVisibleBlock(), memo->firstVisibleBlock());

    memo->setText(text);
    split->setLines(text.isNull() ? nullptr : plat::LineTable::parse(text));

    QCOMPARE(split->text(), memo->text());
    QCOMPARE(split->count(), memo->count());
    QCOMPARE(split->anchorPosition(), memo->anchorPosition());
    QCOMPARE(split->cursorPosition(), memo->cursorPosition());
    QCOMPARE(split->firstVisibleBlock(), memo->firstVisibleBlock());
    QCOMPARE(split->verticalScrollBar()->maximum(), memo->verticalScrollBar()->maximum());
    QCOMPARE(split->verticalScrollBar()->value(), memo->verticalScrollBar()->value());
    QVERIFY(!split->isUndoAvailable());
    QVERIFY(!memo->isUndoAvailable());
    QCOMPARE(plat::LineStore(splitMirror.table()).text(), memo->text());
    QCOMPARE(plat::LineStore(textMirror.table()).text(), memo->text());
    QCOMPARE(split->viewport()->grab().toImage(), memo->viewport()->grab().toImage());
}

// Two boxes showing one list, as two of Qt's text boxes share one document:
// what one box does to the list, the other follows, its selection and
// insertion point moving exactly as Qt's own do.
void TestListMemo::sharedListFollowsAsQtsOwn_data()
{
    QTest::addColumn<TextPos>("otherAnchor");
    QTest::addColumn<TextPos>("otherCursor");
    QTest::addColumn<TextPos>("from");
    QTest::addColumn<TextPos>("to");
    QTest::addColumn<QString>("typed");
    const TextPos caret{1, 3};
    QTest::newRow("typed before it on its line")
        << caret << caret << TextPos{1, 1} << TextPos{1, 1} << s("xy");
    QTest::newRow("typed just at it") << caret << caret << caret << caret << s("张三");
    QTest::newRow("typed after it") << caret << caret << TextPos{2, 0} << TextPos{2, 0} << s("z");
    QTest::newRow("a break typed above it")
        << caret << caret << TextPos{0, 2} << TextPos{0, 2} << s("\n");
    QTest::newRow("cut around it") << caret << caret << TextPos{0, 2} << TextPos{1, 4} << QString();
    QTest::newRow("two lines pasted before it")
        << caret << caret << TextPos{1, 0} << TextPos{1, 2} << s("p\nq");
    QTest::newRow("its selection's end replaced")
        << TextPos{0, 1} << TextPos{1, 2} << TextPos{0, 3} << TextPos{2, 1} << s("Z");
}

void TestListMemo::sharedListFollowsAsQtsOwn()
{
    QFETCH(TextPos, otherAnchor);
    QFETCH(TextPos, otherCursor);
    QFETCH(TextPos, from);
    QFETCH(TextPos, to);
    QFETCH(QString, typed);
    const QString text = s("alpha\nbeta 李四\ngamma");

    // Each list goes with the second of its boxes, after the first.
    auto *otherEdit = new QPlainTextEdit(window.get());
    auto *document = new QTextDocument(otherEdit);
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    document->setPlainText(text);
    edit->setDocument(document);
    otherEdit->setDocument(document);
    auto *otherMemo = new ListMemo(window.get());
    auto *list = new plat::LineDocument(otherMemo);
    list->setText(text);
    memo->setDocument(list);
    otherMemo->setDocument(list);

    const auto select = [&](QPlainTextEdit *e, TextPos anchor, TextPos cursor) {
        QTextCursor c(document);
        c.setPosition(document->findBlockByNumber(anchor.block).position() + anchor.column);
        c.setPosition(document->findBlockByNumber(cursor.block).position() + cursor.column,
                      QTextCursor::KeepAnchor);
        e->setTextCursor(c);
    };
    select(otherEdit, otherAnchor, otherCursor);
    otherMemo->select(otherAnchor, otherCursor);
    QCOMPARE(stateOf(*otherMemo), stateOf(*otherEdit));

    select(edit, from, to);
    edit->insertPlainText(typed);
    memo->select(from, to);
    memo->insertPlainText(typed);

    QCOMPARE(stateOf(*memo), stateOf(*edit));
    QCOMPARE(stateOf(*otherMemo), stateOf(*otherEdit));
    QCOMPARE(list->text(), memo->text());
    // The edit is the one box's own: only that box can take it back.
    QVERIFY(memo->isUndoAvailable());
    QVERIFY(!otherMemo->isUndoAvailable());
}

// The box does not own the list it shows: should the list go first, the
// box goes on with an empty one of its own rather than read a freed one.
void TestListMemo::listGoneBeforeItsBox()
{
    auto list = std::make_unique<plat::LineDocument>();
    list->setText(QStringLiteral("a\nb\n"));
    memo->setDocument(list.get());
    memo->setFocus();
    memo->setCursorPosition({1, 1});
    QCOMPARE(memo->count(), 2);
    list.reset();
    QCOMPARE(memo->count(), 0);
    QCOMPARE(memo->cursorPosition(), TextPos{});
    QTest::keyClicks(memo, QStringLiteral("c"));
    QCOMPARE(memo->text(), QStringLiteral("c"));
    QCOMPARE(memo->document()->published().line(0), QStringLiteral("c"));
}

QTEST_MAIN(TestListMemo)
#include "tst_listmemo.moc"
