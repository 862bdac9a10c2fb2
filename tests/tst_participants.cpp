// The participant box and the rolling list as the operator and a screen
// reader meet them on the real window: typing, keys, paste and input
// methods in the participant list, each edit reaching the worker's copy of the list at
// once; the newest pick in view in the rolling list; and the text of all three lists
// read through Qt's accessibility interface.

#include "draw/rollingworker.h"
#include "tests/modalwatch.h"
#include "tests/participantlists.h"
#include "ui/mainwindow.h"

#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include <memory>

using plat::TextPos;

namespace {

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// One step of the operator's: a key with its modifiers, or text from an
// input method.
struct Stroke
{
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString committed;
};

Stroke key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    return {k, m, {}};
}

// As an input method asks a widget.
QVariant query(QWidget *w, Qt::InputMethodQuery q)
{
    return w->inputMethodQuery(q);
}

Stroke ime(const QString &text)
{
    return {Qt::Key_unknown, Qt::NoModifier, text};
}

} // namespace

Q_DECLARE_METATYPE(QList<Stroke>)

class TestParticipants : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keysReachTheWorkersCopy_data();
    void keysReachTheWorkersCopy();
    void tabLeavesTheBox();
    void pasteKeepsTheLineRules_data();
    void pasteKeepsTheLineRules();
    void composingIsNotTextUntilCommitted();
    void insertionPointStaysInView();
    void newestPickInView();
    void listsReadThroughAccessibility();
    void accessibilityEditsReachTheWorkersCopy();

private:
    // Types `strokes` into the participant list; after each, the worker's copy must hold
    // what the box holds.
    void type(const QList<Stroke> &strokes);

    std::unique_ptr<ModalWatch> watch;
    std::unique_ptr<MainWindow> form;
};

void TestParticipants::init()
{
    watch = std::make_unique<ModalWatch>();
    form = std::make_unique<MainWindow>();
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
}

void TestParticipants::cleanup()
{
    form.reset();
    QVERIFY2(watch->seen().isEmpty(), qPrintable(watch->texts().join(u'|')));
    watch.reset();
}

void TestParticipants::type(const QList<Stroke> &strokes)
{
    plat::ListMemo *memo = form->participantList();
    for (const Stroke &stroke : strokes) {
        if (stroke.committed.isEmpty()) {
            QTest::keyClick(memo, stroke.key, stroke.modifiers);
        } else {
            QInputMethodEvent event(QString(), {});
            event.setCommitString(stroke.committed);
            QCoreApplication::sendEvent(memo, &event);
        }
        // No event loop turn in between: the copy is current as the edit ends.
        QCOMPARE(linesOf(form->publishedParticipants()), linesOf(*memo));
    }
}

void TestParticipants::keysReachTheWorkersCopy_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QList<Stroke>>("strokes");
    QTest::addColumn<QString>("text");

    const auto end = key(Qt::Key_End, Qt::ControlModifier);
    const auto home = key(Qt::Key_Home, Qt::ControlModifier);
    QTest::newRow("typed onto a last line without a break")
        << s("a\r\nb") << QList<Stroke>{end, key(Qt::Key_1), key(Qt::Key_2)} << s("a\r\nb12");
    QTest::newRow("Enter and a new entry at the end")
        << s("a\r\nb") << QList<Stroke>{end, key(Qt::Key_Return), key(Qt::Key_C)}
        << s("a\r\nb\r\nc");
    QTest::newRow("Shift+Enter makes a line like Enter")
        << s("a") << QList<Stroke>{end, key(Qt::Key_Return, Qt::ShiftModifier), key(Qt::Key_X)}
        << s("a\r\nx");
    QTest::newRow("Enter after a final break")
        << s("a\r\n") << QList<Stroke>{end, key(Qt::Key_Return)} << s("a\r\n\r\n");
    QTest::newRow("Backspace at a line's start joins it to the one before")
        << s("a\r\nb\r\n") << QList<Stroke>{home, key(Qt::Key_Down), key(Qt::Key_Backspace)}
        << s("ab\r\n");
    QTest::newRow("Delete at a line's end joins the next one")
        << s("a\r\nb") << QList<Stroke>{home, key(Qt::Key_End), key(Qt::Key_Delete)} << s("ab");
    QTest::newRow("Backspace removes a final break")
        << s("a\r\n") << QList<Stroke>{end, key(Qt::Key_Backspace)} << s("a");
    QTest::newRow("all selected and typed over")
        << s("a\r\nb\r\nc") << QList<Stroke>{key(Qt::Key_A, Qt::ControlModifier), key(Qt::Key_Z)}
        << s("z");
    QTest::newRow("all selected and deleted")
        << s("a\r\nb\r\n")
        << QList<Stroke>{key(Qt::Key_A, Qt::ControlModifier), key(Qt::Key_Delete)} << s("");
    QTest::newRow("a selection over a break, made with Shift, cut")
        << s("ab\r\ncd")
        << QList<Stroke>{home, key(Qt::Key_Right), key(Qt::Key_Down, Qt::ShiftModifier),
                         key(Qt::Key_X, Qt::ControlModifier)}
        << s("ad");
    QTest::newRow("names from the input method, then digits")
        << s("")
        << QList<Stroke>{ime(s("张三")), key(Qt::Key_Space), key(Qt::Key_1), key(Qt::Key_Return),
                         ime(s("李四"))}
        << s("张三 1\r\n李四");
    QTest::newRow("Backspace takes a whole character beyond the BMP")
        << s("a😀") << QList<Stroke>{end, key(Qt::Key_Backspace)} << s("a");
    QTest::newRow("arrows step over a character beyond the BMP")
        << s("😀b") << QList<Stroke>{home, key(Qt::Key_Right), key(Qt::Key_Delete)} << s("😀");
}

void TestParticipants::keysReachTheWorkersCopy()
{
    QFETCH(QString, initial);
    QFETCH(QList<Stroke>, strokes);
    QFETCH(QString, text);

    form->participantList()->setText(initial);
    form->participantList()->setFocus();
    type(strokes);
    QCOMPARE(form->participantList()->text(), text);
    QCOMPARE(form->participantList()->isEmpty(), text.isEmpty());
}

void TestParticipants::tabLeavesTheBox()
{
    // Tab moves on through the form, as in any form; it is no character of
    // an entry.
    const QString before = form->participantList()->text();
    form->participantList()->setFocus();
    QVERIFY(form->participantList()->hasFocus());
    QTest::keyClick(form->participantList(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form->importButton());
    QCOMPARE(form->participantList()->text(), before);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), form->participantList());
    QCOMPARE(form->participantList()->text(), before);
}

void TestParticipants::pasteKeepsTheLineRules_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("text");

    QTest::newRow("lines with every kind of break, inside a line")
        << s("ab\r\ncd") << 0 << 1 << s("1\r2\n3\r\n4") << s("a1\r\n2\r\n3\r\n4b\r\ncd");
    QTest::newRow("a final break makes the rest a line of its own")
        << s("ab") << 0 << 1 << s("x\n") << s("ax\r\nb");
    QTest::newRow("CR then LF are one break, LF then CR two")
        << s("") << 0 << 0 << s("p\r\nq\n\rr") << s("p\r\nq\r\n\r\nr");
    QTest::newRow("at the end of a list with a final break")
        << s("a\r\n") << 1 << 0 << s("b\rc\r") << s("a\r\nb\r\nc\r\n");
    QTest::newRow("a tab and spaces stay in the entry")
        << s("") << 0 << 0 << s(" \t张三 ") << s(" \t张三 ");
}

void TestParticipants::pasteKeepsTheLineRules()
{
    QFETCH(QString, initial);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, clipboard);
    QFETCH(QString, text);

    form->participantList()->setText(initial);
    form->participantList()->setFocus();
    form->participantList()->setCursorPosition({line, column});
    QGuiApplication::clipboard()->setText(clipboard);
    type({key(Qt::Key_V, Qt::ControlModifier)});
    QCOMPARE(form->participantList()->text(), text);

    // What is copied back out is the same lines, broken the platform's way.
    type({key(Qt::Key_A, Qt::ControlModifier), key(Qt::Key_C, Qt::ControlModifier)});
    QCOMPARE(QGuiApplication::clipboard()->text(), QString(text).replace(s("\r\n"), s("\n")));
}

void TestParticipants::composingIsNotTextUntilCommitted()
{
    plat::ListMemo *memo = form->participantList();
    memo->setText(s("13800138000\r\n"));
    memo->setFocus();
    memo->setCursorPosition({1, 0});
    QCOMPARE(query(memo, Qt::ImEnabled).toBool(), true);

    // While the input method composes, its text shows but is no entry yet.
    QInputMethodEvent composing(s("zhang"), {{QInputMethodEvent::Cursor, 5, 1, {}}});
    QCoreApplication::sendEvent(memo, &composing);
    QCOMPARE(memo->text(), s("13800138000\r\n"));
    QCOMPARE(linesOf(form->publishedParticipants()), QStringList{s("13800138000")});
    const QRect caret = query(memo, Qt::ImCursorRectangle).toRect();
    QVERIFY(memo->viewport()->rect().contains(caret.center()));
    QVERIFY2(caret.left() > 5, "the caret stands after the composed text");
    memo->viewport()->repaint(); // painting the composed text must not fail

    QInputMethodEvent committed;
    committed.setCommitString(s("张三"));
    QCoreApplication::sendEvent(memo, &committed);
    QCOMPARE(memo->text(), s("13800138000\r\n张三"));
    QCOMPARE(linesOf(form->publishedParticipants()), (QStringList{s("13800138000"), s("张三")}));
    QCOMPARE(query(memo, Qt::ImSurroundingText).toString(), s("张三"));
    QCOMPARE(query(memo, Qt::ImCursorPosition).toInt(), 2);

    // An input method may also take back characters before the insertion point.
    QInputMethodEvent replacing(QString(), {});
    replacing.setCommitString(s("李"), -2, 1);
    QCoreApplication::sendEvent(memo, &replacing);
    QCOMPARE(memo->line(1), s("李三"));
    QCOMPARE(form->publishedParticipants().line(1), s("李三"));
}

void TestParticipants::insertionPointStaysInView()
{
    plat::ListMemo *memo = form->participantList();
    QStringList many;
    for (int i = 0; i < 5000; ++i)
        many << QString::number(13800000000LL + i);
    memo->setText(many.join(u'\n'));
    memo->setFocus();
    const auto inView = [&] {
        const QRect caret = memo->cursorRect();
        return memo->viewport()->rect().contains(caret.topLeft()) &&
               memo->viewport()->rect().contains(caret.bottomLeft());
    };
    QVERIFY(inView());
    QCOMPARE(memo->firstVisibleBlock(), 0);

    // Typing at the end brings the new entry into view, the scroll bar with it.
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
    type({key(Qt::Key_Return), ime(s("新来的"))});
    QVERIFY(inView());
    QVERIFY(memo->firstVisibleBlock() > 4900);
    QCOMPARE(memo->verticalScrollBar()->value(), memo->verticalScrollBar()->maximum());

    // Back to the top, and down a page: the insertion point goes along.
    QTest::keyClick(memo, Qt::Key_Home, Qt::ControlModifier);
    QVERIFY(inView());
    QCOMPARE(memo->verticalScrollBar()->value(), 0);
    QTest::keyClick(memo, Qt::Key_PageDown);
    QVERIFY(inView());
    QVERIFY(memo->cursorPosition().block > 0);

    // The scroll bar moves the view by lines.
    memo->verticalScrollBar()->setValue(2500);
    QCOMPARE(memo->firstVisibleBlock(), 2500);
    // A click puts the insertion point on the line under the mouse.
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(memo->cursorPosition().block, 2500);
}

void TestParticipants::newestPickInView()
{
    form->participantList()->setText(s("张三\r\n李四\r\n王五"));
    form->prizeSelector()->setCurrentIndex(0);
    plat::LogMemo *rolling = form->rollingList();
    const int visible = rolling->viewport()->height() / rolling->fontMetrics().height();
    QVERIFY(visible > 2);
    QTest::mouseClick(form->startButton(), Qt::LeftButton);
    QVERIFY(form->session().isRolling());
    // Enough picks to fill the box several times over.
    QTRY_VERIFY_WITH_TIMEOUT(rolling->count() > 4 * visible, 10000);
    QTest::mouseClick(form->startButton(), Qt::LeftButton);
    QCoreApplication::processEvents(); // the last picks the worker handed over
    const QScrollBar *bar = rolling->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    // The rows in view, from the bar's value on, hold the newest line.
    QVERIFY(bar->value() <= rolling->count() - 1);
    QVERIFY(bar->value() + visible > rolling->count() - 1);
    QCOMPARE(rolling->line(rolling->count() - 1), form->pickField()->text());
}

void TestParticipants::listsReadThroughAccessibility()
{
    form->participantList()->setText(s("张三\r\n13800138000\r\n\r\n李四\r\n"));
    form->results().addPrize(s("一等奖"));
    form->results().addWinner(s("张三"), s("一等奖"), QDateTime::currentDateTime());
    form->rollingList()->append(s("王五"));
    form->rollingList()->append(s("13912345678"));

    for (QWidget *box : {static_cast<QWidget *>(form->participantList()),
                         static_cast<QWidget *>(form->rollingList()),
                         static_cast<QWidget *>(form->resultsBox())}) {
        const QString name = box->objectName();
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(box);
        QVERIFY2(iface, qPrintable(name));
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QVERIFY2(iface->state().multiLine, qPrintable(name));
        QAccessibleTextInterface *text = iface->textInterface();
        QVERIFY2(text, qPrintable(name));
        // The box's lines, however the interface breaks them.
        const QString read = text->text(0, text->characterCount());
        QString breaks = read;
        breaks.replace(s("\r\n"), s("\n")).replace(QChar::ParagraphSeparator, u'\n');
        QString expected = dynamic_cast<plat::LineBox *>(box)->text();
        expected.replace(s("\r\n"), s("\n"));
        QCOMPARE(breaks, expected);
    }

    // The participant box counts its offsets in its own text, CR LF breaks
    // and all, and tells where its insertion point and selection are.
    plat::ListMemo *memo = form->participantList();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(memo);
    QAccessibleTextInterface *text = iface->textInterface();
    QCOMPARE(iface->text(QAccessible::Value), memo->text());
    QCOMPARE(text->characterCount(), memo->text().size());
    QCOMPARE(text->text(4, 15), s("13800138000"));
    QCOMPARE(text->text(15, 19), s("\r\n\r\n"));
    memo->setCursorPosition({3, 1});
    QCOMPARE(text->cursorPosition(), memo->text().indexOf(s("李四")) + 1);
    QCOMPARE(text->selectionCount(), 0);
    text->setSelection(0, 0, 2);
    QCOMPARE(memo->selectedText(), s("张三"));
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, 2);
    QVERIFY(!iface->state().readOnly);
    QVERIFY(iface->state().editable);
}

void TestParticipants::accessibilityEditsReachTheWorkersCopy()
{
    plat::ListMemo *memo = form->participantList();
    memo->setText(s("张三\r\n李四"));
    QAccessibleEditableTextInterface *edit =
        QAccessible::queryAccessibleInterface(memo)->editableTextInterface();
    QVERIFY(edit);
    edit->insertText(2, s("\n王五"));
    QCOMPARE(memo->text(), s("张三\r\n王五\r\n李四"));
    QCOMPARE(linesOf(form->publishedParticipants()),
             (QStringList{s("张三"), s("王五"), s("李四")}));
    edit->replaceText(0, 4, s("赵六"));
    QCOMPARE(memo->text(), s("赵六王五\r\n李四"));
    edit->deleteText(4, 6);
    QCOMPARE(memo->text(), s("赵六王五李四"));
    QCOMPARE(linesOf(form->publishedParticipants()), QStringList{s("赵六王五李四")});
}

QTEST_MAIN(TestParticipants)
#include "tst_participants.moc"
