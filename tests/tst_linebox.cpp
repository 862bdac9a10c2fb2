// The line-list rules, checked on every box that claims them, and the
// mirror the rolling worker reads while the operator edits the box.

#include "platform/core/lines/compactlines.h"
#include "platform/core/lines/linebox.h"
#include "platform/core/lines/linemirror.h"
#include "platform/core/lines/linestore.h"
#include "platform/widgets/listmemo.h"
#include "platform/widgets/logmemo.h"
#include "platform/widgets/memo.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <functional>
#include <memory>

using namespace plat;

namespace {

// Runs one table of line-list cases against five LineBox implementations, then puts ListMemo and
// LineStore through long seeded runs of random edits next to a model that must stay equal. The
// model is the stock Memo in one run and a plain string list in the other, and a LineMirror is
// compared after each edit. Further tests cover searching chunks, reading without moving the
// buffer, accessibility events, and text that an input method is still composing. Rows built in a
// _data function reach the test of the same name through QFETCH, so column names and types must
// agree on both sides. The accessibility tests share file-scope pointers and the edit run
// overwrites the clipboard, so these tests depend on running one after another.
enum class Kind { Compact, Store, Memo, List, Log };
// None leaves the box as setText made it, so such a row tests only the normalizing, counting and
// reading.
enum class Op { None, Append, DeleteLine, RemoveEqual };

// The switch has no default, so a compiler can warn when a new kind is left out. The return after
// it serves only a value outside the enumerators and gives a null pointer, which the tests would
// dereference.
std::unique_ptr<LineBox> makeBox(Kind kind)
{
    switch (kind) {
    case Kind::Compact:
        return std::make_unique<CompactLines>();
    case Kind::Store:
        return std::make_unique<LineStore>();
    case Kind::Memo:
        return std::make_unique<Memo>();
    case Kind::List:
        return std::make_unique<ListMemo>();
    case Kind::Log:
        return std::make_unique<LogMemo>();
    }
    return {};
}

// Literals here hold UTF-8 bytes, Chinese names among them, so they are decoded explicitly and do
// not depend on a default conversion.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

// Qt Test stores column values by metatype, so an enum needs this declaration before its first
// addColumn or QFETCH. It stands at global scope because the macro specializes a Qt template and
// cannot be used inside the unnamed namespace.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Op)

class TestLineBox : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs private slots as tests, except that a slot ending in _data is called first to
    // fill the rows of its namesake. A pair is tied by name alone, so both must be renamed
    // together.
    void rules_data();
    void rules();
    void normalize_data();
    void normalize();
    void mirrorFollowsEdits_data();
    void mirrorFollowsEdits();
    void longListsAcrossChunks_data();
    void longListsAcrossChunks();
    void removeEqualAmongLookAlikes_data();
    void removeEqualAmongLookAlikes();
    void chunksOnlyRead_data();
    void chunksOnlyRead();
    void accessibleCopyFollowsEdits_data();
    void accessibleCopyFollowsEdits();
    void compositionCommittedWhereTyped_data();
    void compositionCommittedWhereTyped();
    void programChangesLeaveTheComposition_data();
    void programChangesLeaveTheComposition();
    void compositionDrawnWithFormats_data();
    void compositionDrawnWithFormats();
    void inputMethodKnowsWhereTheCaretIs();

private:
    // One case, added once per box kind so a failure names the box.
    static void addCase(const char *name, const QString &initial, Op op, const QString &arg,
                        int index, const QString &text, const QStringList &lines);
};

// The values are streamed in the order in which rules_data adds its columns; Qt Test checks their
// types against it. Only DeleteLine reads index, and only Append and RemoveEqual read arg, so
// other rows pass 0 or an empty string there.
void TestLineBox::addCase(const char *name, const QString &initial, Op op, const QString &arg,
                          int index, const QString &text, const QStringList &lines)
{
    // A box kind listed here gets the whole table of cases, under row names such as "ListMemo:
    // delete first".
    const std::pair<Kind, const char *> kinds[] = {
        {Kind::Compact, "CompactLines"}, {Kind::Store, "LineStore"}, {Kind::Memo, "Memo"},
        {Kind::List, "ListMemo"},         {Kind::Log, "LogMemo"}};
    for (const auto &[kind, kindName] : kinds)
        QTest::addRow("%s: %s", kindName, name) << kind << initial << op << arg << index << text
                                                << lines;
}

void TestLineBox::rules_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("initial");
    QTest::addColumn<Op>("op");
    QTest::addColumn<QString>("arg");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");

    const QString none;

    // Counting and reading.
    addCase("empty box", s(""), Op::None, none, 0, s(""), {});
    addCase("one unterminated line", s("a"), Op::None, none, 0, s("a"), {s("a")});
    // A break ends a line and does not open a new one. Cut at its breaks this text gives "a", "b"
    // and an empty piece, and the empty piece is not a line, so the count is 2.
    addCase("empty line after final break not counted", s("a\r\nb\r\n"), Op::None, none, 0,
            s("a\r\nb\r\n"), {s("a"), s("b")});
    addCase("only the last empty line is dropped", s("a\r\n\r\n"), Op::None, none, 0,
            s("a\r\n\r\n"), {s("a"), s("")});
    addCase("one break", s("\r\n"), Op::None, none, 0, s("\r\n"), {s("")});
    addCase("only breaks", s("\r\n\r\n\r\n"), Op::None, none, 0, s("\r\n\r\n\r\n"),
            {s(""), s(""), s("")});
    addCase("blank and spaced lines kept as they are", s(" a \r\n\r\n\tb"), Op::None, none, 0,
            s(" a \r\n\r\n\tb"), {s(" a "), s(""), s("\tb")});
    addCase("chinese text", s("张三\r\n李四"), Op::None, none, 0, s("张三\r\n李四"),
            {s("张三"), s("李四")});

    // setText turns lone breaks into CR LF.
    addCase("lone LF", s("a\nb\n"), Op::None, none, 0, s("a\r\nb\r\n"), {s("a"), s("b")});
    addCase("lone CR", s("a\rb\r"), Op::None, none, 0, s("a\r\nb\r\n"), {s("a"), s("b")});
    // The first CR is followed by another CR, so it is a break by itself; the second pairs with
    // the LF. That makes two breaks with a blank line between them, not three.
    addCase("CR before CR LF", s("a\r\r\nb"), Op::None, none, 0, s("a\r\n\r\nb"),
            {s("a"), s(""), s("b")});
    // Only CR followed by LF is a pair. In the reverse order each character is its own break,
    // which gives a blank line in between.
    addCase("LF CR is two breaks", s("a\n\rb"), Op::None, none, 0, s("a\r\n\r\nb"),
            {s("a"), s(""), s("b")});
    addCase("mixed breaks", s("a\r\nb\nc\rd"), Op::None, none, 0, s("a\r\nb\r\nc\r\nd"),
            {s("a"), s("b"), s("c"), s("d")});
    addCase("only lone breaks", s("\n\r"), Op::None, none, 0, s("\r\n\r\n"), {s(""), s("")});

    // append always leaves the text ending in a break.
    addCase("append on empty", s(""), Op::Append, s("x"), 0, s("x\r\n"), {s("x")});
    addCase("append on terminated", s("a\r\n"), Op::Append, s("x"), 0, s("a\r\nx\r\n"),
            {s("a"), s("x")});
    // Two breaks are added here, one to end "a" and one after "x". Without the first, the new
    // entry would run into the old one as "ax".
    addCase("append on unterminated", s("a"), Op::Append, s("x"), 0, s("a\r\nx\r\n"),
            {s("a"), s("x")});
    addCase("append after a blank last line", s("a\r\n\r\n"), Op::Append, s("x"), 0,
            s("a\r\n\r\nx\r\n"), {s("a"), s(""), s("x")});
    addCase("append empty line", s("a\r\n"), Op::Append, s(""), 0, s("a\r\n\r\n"),
            {s("a"), s("")});
    addCase("append empty line on empty", s(""), Op::Append, s(""), 0, s("\r\n"), {s("")});
    addCase("append on only breaks", s("\r\n"), Op::Append, s("中"), 0, s("\r\n中\r\n"),
            {s(""), s("中")});

    // deleteLine.
    const QString abc = s("a\r\nb\r\nc\r\n");
    addCase("delete first", abc, Op::DeleteLine, none, 0, s("b\r\nc\r\n"), {s("b"), s("c")});
    addCase("delete middle", abc, Op::DeleteLine, none, 1, s("a\r\nc\r\n"), {s("a"), s("c")});
    addCase("delete last terminated", abc, Op::DeleteLine, none, 2, s("a\r\nb\r\n"),
            {s("a"), s("b")});
    // With three lines the valid indexes are 0 to 2, so 3 is already out of range. An index out of
    // range, negative ones included, must leave the text untouched.
    addCase("delete at count", abc, Op::DeleteLine, none, 3, abc, {s("a"), s("b"), s("c")});
    addCase("delete far past end", abc, Op::DeleteLine, none, 1000, abc,
            {s("a"), s("b"), s("c")});
    addCase("delete -1", abc, Op::DeleteLine, none, -1, abc, {s("a"), s("b"), s("c")});
    addCase("delete -1 on empty", s(""), Op::DeleteLine, none, -1, s(""), {});
    addCase("delete 0 on empty", s(""), Op::DeleteLine, none, 0, s(""), {});
    // The break between the lines belongs to "a", so taking away "b" leaves it in place, and a
    // text that had no final break now ends in one.
    addCase("delete last unterminated keeps the break before it", s("a\r\nb"), Op::DeleteLine,
            none, 1, s("a\r\n"), {s("a")});
    addCase("delete only unterminated line", s("a"), Op::DeleteLine, none, 0, s(""), {});
    addCase("delete only terminated line", s("a\r\n"), Op::DeleteLine, none, 0, s(""), {});
    addCase("delete blank middle line", s("a\r\n\r\nb\r\n"), Op::DeleteLine, none, 1,
            s("a\r\nb\r\n"), {s("a"), s("b")});
    addCase("delete blank last line", s("a\r\n\r\n"), Op::DeleteLine, none, 1, s("a\r\n"),
            {s("a")});
    addCase("delete first of only breaks", s("\r\n\r\n"), Op::DeleteLine, none, 0, s("\r\n"),
            {s("")});

    // removeEqual.
    addCase("remove every copy, adjacent ones too", s("a\r\nb\r\na\r\na\r\nc\r\na"),
            Op::RemoveEqual, s("a"), 0, s("b\r\nc\r\n"), {s("b"), s("c")});
    addCase("remove is case-sensitive", s("A\r\na\r\n"), Op::RemoveEqual, s("a"), 0,
            s("A\r\n"), {s("A")});
    // The lines "a ", " ab" and "ba" all contain the wanted text and stay: spaces count, and no
    // trimming takes place before comparing.
    addCase("remove matches whole lines only", s("a \r\na\r\n ab\r\nba"), Op::RemoveEqual,
            s("a"), 0, s("a \r\n ab\r\nba"), {s("a "), s(" ab"), s("ba")});
    addCase("remove with no match", s("a\r\nb"), Op::RemoveEqual, s("c"), 0, s("a\r\nb"),
            {s("a"), s("b")});
    addCase("remove all lines", s("x\r\nx\r\nx"), Op::RemoveEqual, s("x"), 0, s(""), {});
    // The text has six lines: blank, "a", blank, blank, "b", blank. Four go, among them the first
    // and the last, and the two neighbours in the middle must both be found.
    addCase("remove blank lines", s("\r\na\r\n\r\n\r\nb\r\n\r\n"), Op::RemoveEqual, s(""), 0,
            s("a\r\nb\r\n"), {s("a"), s("b")});
    // An empty box has no lines at all, so there is no blank one to remove.
    addCase("remove blank from empty", s(""), Op::RemoveEqual, s(""), 0, s(""), {});
    addCase("remove chinese", s("张三\r\n李四\r\n张三\r\n"), Op::RemoveEqual, s("张三"), 0,
            s("李四\r\n"), {s("李四")});
    // The line that leaves takes its own break with it, while the last line keeps the state it had
    // and stays without one.
    addCase("remove first only, unterminated end stays", s("a\r\nb"), Op::RemoveEqual, s("a"),
            0, s("b"), {s("b")});
    // The two numbers have the same length, start with 13800 and end with 0001. A comparison of
    // length and ends alone would take both, so the middle must be compared too.
    addCase("remove among lines alike at both ends",
            s("13800123450001\r\n13800543210001\r\n13800123450001\r\n"), Op::RemoveEqual,
            s("13800123450001"), 0, s("13800543210001\r\n"), {s("13800543210001")});
    addCase("remove among lines one character apart", s("张三丰 财务部 A座\r\n张三丰 人事部 A座"),
            Op::RemoveEqual, s("张三丰 人事部 A座"), 0, s("张三丰 财务部 A座\r\n"),
            {s("张三丰 财务部 A座")});
    // "ba" has the length of the wanted line, and "abc" and "abcde" start with it, so neither
    // length nor beginning is enough by itself.
    addCase("remove a short line among short ones", s("ab\r\nba\r\nabc\r\nabcde\r\nab"),
            Op::RemoveEqual, s("ab"), 0, s("ba\r\nabc\r\nabcde\r\n"),
            {s("ba"), s("abc"), s("abcde")});
}

// Makes a fresh box for the row, applies at most one operation, and then checks the text and the
// lines separately, since a box could get one right and the other wrong.
void TestLineBox::rules()
{
    QFETCH(Kind, kind);
    QFETCH(QString, initial);
    QFETCH(Op, op);
    QFETCH(QString, arg);
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(QStringList, lines);

    const auto box = makeBox(kind);
    box->setText(initial);
    switch (op) {
    case Op::None:
        break;
    case Op::Append:
        box->append(arg);
        break;
    case Op::DeleteLine:
        box->deleteLine(index);
        break;
    case Op::RemoveEqual:
        box->removeEqual(arg);
        break;
    }

    QCOMPARE(box->text(), text);
    // The count is checked before the lines are read, so the loop below covers the whole list and
    // cannot pass on a box holding extra lines.
    QCOMPARE(box->count(), lines.size());
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(box->line(i), lines.at(i));
    // Reading outside the list gives an empty string, below zero as well as at and past the count.
    // QString compares null and empty as equal, so this does not tell the two apart.
    QCOMPARE(box->line(-1), QString());
    QCOMPARE(box->line(box->count()), QString());
    QCOMPARE(box->line(box->count() + 5), QString());

    // What a box gives back, it takes back unchanged.
    const auto copy = makeBox(kind);
    // Text that already has CR LF breaks must pass through setText unchanged, or saving and
    // reloading a list would alter it.
    copy->setText(box->text());
    QCOMPARE(copy->text(), text);
}

// These rows test the conversion by itself, so a failure here points at normalizeBreaks and not at
// a box that uses it.
void TestLineBox::normalize_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");

    QTest::newRow("empty") << s("") << s("");
    QTest::newRow("no breaks") << s("a b") << s("a b");
    QTest::newRow("CR LF kept") << s("a\r\nb\r\n") << s("a\r\nb\r\n");
    QTest::newRow("lone LF") << s("\n") << s("\r\n");
    QTest::newRow("lone CR") << s("\r") << s("\r\n");
    QTest::newRow("LF CR") << s("\n\r") << s("\r\n\r\n");
    QTest::newRow("CR CR") << s("\r\r") << s("\r\n\r\n");
    // The pair is consumed first and the LF left over becomes a break of its own. The next row has
    // the extra character in front of the pair instead.
    QTest::newRow("CR LF LF") << s("\r\n\n") << s("\r\n\r\n");
    QTest::newRow("CR CR LF") << s("\r\r\n") << s("\r\n\r\n");
    QTest::newRow("mixed") << s("一\r二\n三\r\n四") << s("一\r\n二\r\n三\r\n四");
}

void TestLineBox::normalize()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(normalizeBreaks(in), out);
}

// A fixed seed makes the random edits the same on each run, so a failing step can be reached
// again. The u suffix matters, because the value streamed must have the column's type, quint32.
void TestLineBox::mirrorFollowsEdits_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QString>("initial");
    QTest::newRow("from empty") << 1u << s("");
    QTest::newRow("from a list") << 20240601u << s("13800000001\r\n13800000002\r\n张三\r\n");
    QTest::newRow("from unterminated") << 777u << s("a\r\n\r\nb");
}

// Applies each random edit to both boxes and then compares text, insertion point and mirror, so a
// failure shows at the step that caused it and not at the end.
void TestLineBox::mirrorFollowsEdits()
{
    QFETCH(quint32, seed);
    QFETCH(QString, initial);

    ListMemo memo;
    memo.resize(220, 160);
    memo.setText(initial);
    // The reference is taken once and kept through all the edits, so the document must go on
    // publishing into the same mirror object; a replaced mirror would leave this reference behind.
    const LineMirror &mirror = memo.document()->published();
    // The same edits on Qt's own text box, whose blocks are the lines: the
    // two must hold the same text and the same insertion point throughout.
    Memo reference;
    reference.resize(220, 160);
    reference.setText(initial);
    QTextDocument *doc = reference.document();
    QRandomGenerator rng(seed);

    // Both ends are included: bounded leaves out its upper limit, hence the hi + 1. So pick(0, 1)
    // gives 0 or 1.
    const auto pick = [&](int lo, int hi) { return static_cast<int>(rng.bounded(lo, hi + 1)); };
    // The first five pieces hold no break and the last three are breaks, so false gives text fit
    // for a single line. The result may be empty, and a "\r" piece followed by a "\n" piece joins
    // into one CR LF.
    const auto randomText = [&](bool breaks) {
        static const char *const pieces[] = {"a", "b", "中", " ", "x1", "\n", "\r", "\r\n"};
        QString out;
        const int n = pick(0, 6);
        for (int k = 0; k < n; ++k)
            out += s(pieces[pick(0, breaks ? 7 : 4)]);
        return out;
    };
    // Positions are drawn from blocks, not lines, so the empty block after a final break can be
    // chosen too. The column may equal the block's size, which is the end of the line.
    const auto randomPos = [&] {
        const int block = pick(0, memo.store().blockCount() - 1);
        return TextPos{block, pick(0, static_cast<int>(memo.store().block(block).size()))};
    };
    // QTextDocument counts the gap between blocks as one position, so a position is the block's
    // start plus the column. This relies on both boxes numbering their blocks alike.
    const auto docPos = [&](TextPos p) { return doc->findBlockByNumber(p.block).position() + p.column; };
    // The second setPosition keeps the anchor, so a selection also gets its direction, and one
    // drawn backwards is tested as such. Equal positions give a plain insertion point.
    const auto both = [&](TextPos anchor, TextPos cursor) {
        memo.select(anchor, cursor);
        QTextCursor c(doc);
        c.setPosition(docPos(anchor));
        c.setPosition(docPos(cursor), QTextCursor::KeepAnchor);
        reference.setTextCursor(c);
    };
    // Picking from the list itself makes sure that removeEqual usually has something to remove.
    // With an empty list it falls back on random text without breaks.
    const auto existingLine = [&] {
        return memo.count() > 0 ? memo.line(pick(0, memo.count() - 1)) : randomText(false);
    };

    const int steps = 1500;
    for (int step = 0; step < steps; ++step) {
        QString what;
        // Cleared by the edits made through the program's calls, where only text and mirror are
        // compared. Edits made as a user would leave it set, and the insertion points must then
        // agree as well.
        bool cursorKnown = true;
        // A list that has grown long starts over, so each step stays cheap.
        const int op = memo.store().blockCount() > 60 ? 0 : pick(0, 10);
        switch (op) {
        case 0: {
            const QString t = randomText(true) + randomText(true);
            memo.setText(t);
            reference.setText(t);
            cursorKnown = false;
            what = QStringLiteral("setText");
            break;
        }
        case 1: {
            const QString t = randomText(false);
            memo.append(t);
            reference.append(t);
            cursorKnown = false;
            what = QStringLiteral("append");
            break;
        }
        case 2: {
            // Runs from one below the first index to one past the count, so deletions out of range
            // come up among the others.
            const int index = pick(-1, memo.count() + 1);
            memo.deleteLine(index);
            reference.deleteLine(index);
            cursorKnown = false;
            what = QStringLiteral("deleteLine");
            break;
        }
        case 3: {
            const QString line = existingLine();
            memo.removeEqual(line);
            reference.removeEqual(line);
            cursorKnown = false;
            what = QStringLiteral("removeEqual");
            break;
        }
        case 4: {
            const QString t = randomText(true);
            both(randomPos(), randomPos());
            memo.insertPlainText(t);
            // The list box gets the raw text and must normalize it itself. For the reference, lone
            // breaks are first made into pairs and then into LF, which QTextCursor takes as a new
            // block: "a\rb" becomes "a\r\nb" and then "a\nb".
            QString plain = normalizeBreaks(t);
            reference.insertPlainText(plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
            what = QStringLiteral("replace selection");
            break;
        }
        // Two numbers share this branch, so single key presses come up twice as often as each
        // other kind of edit.
        case 5:
        case 6: {
            const TextPos p = randomPos();
            both(p, p);
            static const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_A};
            const Qt::Key key = keys[pick(0, 3)];
            // The key is tested first, so a random number is drawn only for Return, which then has
            // Shift about half the time. Both boxes get the same modifier and must end with the
            // same text.
            const Qt::KeyboardModifiers mods =
                key == Qt::Key_Return && pick(0, 1) ? Qt::ShiftModifier : Qt::NoModifier;
            QTest::keyClick(&memo, key, mods);
            QTest::keyClick(&reference, key, mods);
            what = QStringLiteral("key");
            break;
        }
        // When the two random positions coincide nothing is selected, and this is an ordinary
        // Backspace.
        case 7: {
            both(randomPos(), randomPos());
            QTest::keyClick(&memo, Qt::Key_Backspace);
            QTest::keyClick(&reference, Qt::Key_Backspace);
            what = QStringLiteral("selection deleted");
            break;
        }
        case 8: {
            // Input methods commit whole words at the insertion point.
            both(randomPos(), randomPos());
            const QString t = randomText(false);
            for (QWidget *w : {static_cast<QWidget *>(&memo), static_cast<QWidget *>(&reference)}) {
                // Each box gets its own event, since a handler may change the accepted state of
                // the one it is given. The preedit is empty, so this is a commit without a
                // composition before it.
                QInputMethodEvent event(QString(), {});
                event.setCommitString(t);
                QCoreApplication::sendEvent(w, &event);
            }
            what = QStringLiteral("input method");
            break;
        }
        case 9: {
            // The clipboard text may hold any mix of breaks, and both boxes paste from the same
            // content, so they must read those breaks alike.
            QGuiApplication::clipboard()->setText(randomText(true));
            both(randomPos(), randomPos());
            QTest::keyClick(&memo, Qt::Key_V, Qt::ControlModifier);
            QTest::keyClick(&reference, Qt::Key_V, Qt::ControlModifier);
            what = QStringLiteral("paste");
            break;
        }
        case 10: {
            both(randomPos(), randomPos());
            QTest::keyClick(&memo, Qt::Key_X, Qt::ControlModifier);
            // The cut text is read before the reference cuts, because the second cut replaces what
            // is on the clipboard. The comparison then shows that both boxes put the same text
            // there.
            const QString cut = QGuiApplication::clipboard()->text();
            QTest::keyClick(&reference, Qt::Key_X, Qt::ControlModifier);
            QCOMPARE(cut, QGuiApplication::clipboard()->text());
            what = QStringLiteral("cut");
            break;
        }
        }

        // The message is kept in a named QByteArray because QVERIFY2 takes a bare pointer, which
        // must stay valid through the checks below.
        const QByteArray where =
            QStringLiteral("step %1 (%2), %3 lines").arg(step).arg(what).arg(memo.count()).toUtf8();
        QCOMPARE(memo.text(), reference.text());
        if (cursorKnown) {
            const QTextCursor c = reference.textCursor();
            // A block number in the stock document is the line index in the list box, so the two
            // positions can be compared directly.
            const TextPos expected{c.blockNumber(), c.positionInBlock()};
            QVERIFY2(memo.cursorPosition() == expected, where.constData());
        }
        QVERIFY2(mirror.count() == memo.count(), where.constData());
        // Starts at -1 and ends at the count itself, so the mirror must also agree with the box on
        // both sides outside the list.
        for (int i = -1; i <= memo.count(); ++i)
            QVERIFY2(mirror.line(i) == memo.line(i), where.constData());
    }
}

// A longEvery of 0 turns the long lines off. "mixed" is not a break but a word the test looks for,
// on which it draws a break at random for each line.
void TestLineBox::longListsAcrossChunks_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("longEvery"); // every so many lines is 40,000 characters long
    QTest::addColumn<QString>("breaks");
    QTest::newRow("names, CR LF, final break") << 7u << 5000 << 0 << s("\r\n");
    QTest::newRow("names, LF, final break") << 8u << 3100 << 0 << s("\n");
    QTest::newRow("names, CR, no final break") << 9u << 2049 << 0 << s("\r");
    QTest::newRow("long lines among short, mixed breaks") << 10u << 600 << 97 << s("mixed");
}

// Long lists live in many chunks: the line rules must hold where one chunk
// ends and the next begins, for every edit, and the worker's copy must
// follow. A plain text with CR LF breaks is the model.
void TestLineBox::longListsAcrossChunks()
{
    QFETCH(quint32, seed);
    QFETCH(int, lines);
    QFETCH(int, longEvery);
    QFETCH(QString, breaks);
    QRandomGenerator rng(seed);
    const auto pick = [&](int lo, int hi) { return static_cast<int>(rng.bounded(lo, hi + 1)); };

    // Adjacent duplicates are made on purpose, across chunk ends too.
    const QStringList names{s("张三"), s("李四 13800138000"), s(""), s("王五"), s("a")};
    QString initial;
    QStringList model;
    // The list of lines cannot tell "a" from "a\r\n", so whether the text ends in a break is kept
    // beside it. Each edit below must update both, or expectedText gives the wrong text.
    bool terminated = breaks != s("\r");
    LineStore store;
    // A fresh list, set as one text.
    const auto refill = [&](int generation) {
        // The generation goes into the new lines, so a refilled list differs from the one before
        // and stale content would be noticed.
        initial.clear();
        model.clear();
        for (int i = 0; i < lines; ++i) {
            // With longEvery 97 and 600 lines, the long ones are 5, 102, 199 and so on to 587,
            // seven in all. Of the others about one in five comes from the short name list, which
            // gives the duplicates and blank lines.
            const QString line = longEvery && i % longEvery == 5
                                     ? QString(40000, QChar(u'0' + (i + generation) % 10))
                                 : pick(0, 4) == 0 ? names[pick(0, 4)]
                                                   : s("参与者%1-%2").arg(generation).arg(i);
            model << line;
            QString brk = breaks == s("mixed")
                              ? QStringList{s("\r\n"), s("\n"), s("\r")}[pick(0, 2)]
                              : breaks;
            // A lone CR, an empty line and a lone LF would be one CR LF.
            if (brk == s("\n") && line.isEmpty() && initial.endsWith(u'\r'))
                brk = s("\r\n");
            initial += line;
            // The last line gets a break too, except in the rows that use CR, which are the ones
            // to start without a final break.
            if (i + 1 < lines || breaks != s("\r"))
                initial += brk;
        }
        terminated = breaks != s("\r");
        store.setText(initial);
    };
    refill(0);
    // This mirror belongs to no document and changes only when publish is called at the end of a
    // step.
    LineMirror mirror;

    // Joining puts breaks between the lines only, so the final one is added separately. An empty
    // list gives an empty text whatever the flag says.
    const auto expectedText = [&] {
        QString t = model.join(s("\r\n"));
        if (terminated && !model.isEmpty())
            t += s("\r\n");
        return t;
    };
    // A block near where the first parse closed a chunk, or anywhere.
    const auto nearEdge = [&] {
        // Half the picks lie from two before to one after a multiple of 1024, for example 1022 to
        // 1025, and the others lie anywhere. The result is clamped to the last block, so in a list
        // of about 600 lines the first kind falls on the end.
        const int blocks = store.blockCount();
        const int at = pick(0, 1) ? (pick(1, 4) * 1024 + pick(-2, 1)) : pick(0, blocks - 1);
        return std::clamp(at, 0, blocks - 1);
    };

    for (int step = 0; step < 300; ++step) {
        QString what;
        // A list grown short starts over, so edits keep meeting chunk ends.
        if (model.size() < lines / 2)
            refill(step);
        switch (pick(0, 4)) {
        case 0: {
            // Replace a stretch from one line to another by text with breaks.
            const int a = nearEdge();
            // Nine times in ten the stretch covers at most three further blocks. Otherwise it may
            // run over 1500, enough to take in a whole multiple of 1024 and what lies on both
            // sides.
            const int b = std::min(store.blockCount() - 1, a + (pick(0, 9) ? pick(0, 3) : pick(0, 1500)));
            const QString inserted = pick(0, 1) ? s("新\r\n旧\n") : s("x");
            // The column is cut to the block's length, since many lines are blank or have one
            // character only.
            const int ca = std::min<int>(pick(0, 2), store.block(a).size());
            const int cb = std::min<int>(pick(0, 2), store.block(b).size());
            // When a and b are the same block, ca may lie after cb. The offsets are sorted here
            // for the model, while the store gets the two ends as they fell and must order them
            // itself. Both offsets have to be taken before the replace, after which the positions
            // mean something else.
            const qint64 from = std::min(store.offsetOf({a, ca}), store.offsetOf({b, cb}));
            const qint64 to = std::max(store.offsetOf({a, ca}), store.offsetOf({b, cb}));
            const QString before = expectedText();
            store.replace({a, ca}, {b, cb}, inserted);
            // The expected text is built from plain string pieces, without the store's help. The
            // offsets count a break as two characters, the same as the text they cut.
            const QString after = before.left(from) + normalizeBreaks(inserted) + before.mid(to);
            terminated = after.endsWith(s("\r\n"));
            // Splitting leaves an empty piece after a final break, and one empty piece for an
            // empty text; neither is a line, so it is dropped. "x\r\ny\r\n" splits into "x", "y"
            // and "", and the model keeps two.
            model = after.split(s("\r\n"));
            if (terminated || after.isEmpty())
                model.removeLast();
            what = QStringLiteral("replace %1:%2 to %3:%4").arg(a).arg(ca).arg(b).arg(cb);
            break;
        }
        case 1: {
            const int index = nearEdge();
            store.deleteLine(index);
            // nearEdge counts blocks, so the index may be the empty block after the final break.
            // That is no line, and both store and model stay as they are.
            if (index < model.size()) {
                // Removing a last line that had no break uncovers the break of the line before, so
                // the text now ends in one, unless no line is left.
                if (index == model.size() - 1 && !terminated)
                    terminated = model.size() > 1;
                model.removeAt(index);
            }
            what = QStringLiteral("deleteLine %1").arg(index);
            break;
        }
        case 2: {
            const QString line = model.isEmpty() ? s("a") : model[pick(0, model.size() - 1)];
            // Noted before the removal, because afterwards the model's last line is a different
            // one. If the unterminated last line goes, what remains ends in a break: removing "b"
            // from "a\r\nb" leaves "a\r\n", but removing "a" leaves "b".
            const bool lastGoes = !terminated && !model.isEmpty() && model.last() == line;
            store.removeEqual(line);
            model.removeAll(line);
            terminated = !model.isEmpty() && (terminated || lastGoes);
            what = QStringLiteral("removeEqual");
            break;
        }
        case 3: {
            const QString line = pick(0, 1) ? names[pick(0, 4)] : s("新人%1").arg(step);
            store.append(line);
            model << line;
            // Holds whatever the state was before, as append ends both the old last line and the
            // new one.
            terminated = true;
            what = QStringLiteral("append");
            break;
        }
        case 4: {
            // Model and flag are left alone, since setting the list to the text it already has
            // must change nothing that can be read.
            store.setText(expectedText());
            what = QStringLiteral("setText of its own text");
            break;
        }
        }
        // Publishing after each edit hands the worker's copy the store's current table; without it
        // the comparisons below would read the previous step.
        mirror.publish(store.table());

        const QByteArray where = QStringLiteral("step %1 (%2)").arg(step).arg(what).toUtf8();
        // Both counts are checked first, because the loop reads store and mirror by the model's
        // indexes.
        QVERIFY2(store.count() == model.size(), where.constData());
        QVERIFY2(mirror.count() == model.size(), where.constData());
        for (int i = 0; i < model.size(); ++i) {
            // A plain if is used so that the message is built only on a failure, not for each of
            // thousands of lines in 300 steps.
            if (store.line(i) != model[i] || mirror.line(i) != model[i])
                QFAIL(qPrintable(QStringLiteral("%1: line %2").arg(QString::fromUtf8(where)).arg(i)));
        }
        QVERIFY2(store.line(model.size()).isEmpty(), where.constData());

        const QString text = expectedText();
        QVERIFY2(store.text() == text, where.constData());
        QVERIFY2(store.length() == text.size(), where.constData());
        // Offsets, as an accessibility client counts them, agree with the text.
        for (int k = 0; k < 20; ++k) {
            // The position is clamped first, since a column past the end of its line has no offset
            // of its own and could not come back the same from posAt.
            const TextPos p = store.clamp({pick(0, store.blockCount() - 1), pick(0, 3)});
            const qint64 offset = store.offsetOf(p);
            QVERIFY2(store.posAt(offset) == p, where.constData());
            // Seven characters from any position often cross a break, and may start or stop within
            // the text's last few characters, where the range must simply end early as
            // QString::mid does.
            QVERIFY2(store.textRange(offset, offset + 7) == text.mid(offset, 7), where.constData());
        }
    }
}

namespace {

// Static data, as a string literal gives it, and a big text held elsewhere:
// neither may be copied or changed by reading the list.
const char16_t literal[] = u"alpha\r\nbeta\ngamma\r\rdelta";

} // namespace

void TestLineBox::removeEqualAmongLookAlikes_data()
{
    // A width of 0 means the number is written in decimal without padding. Otherwise it is written
    // in base 36 and filled with zeros, so with width 6 number 13 gives "138000000d 0001".
    QTest::addColumn<QString>("pattern"); // %1 is what sets a line apart
    QTest::addColumn<int>("width");
    QTest::newRow("numbers alike at both ends") << s("1380%1 0001") << 6;
    QTest::newRow("names one character apart") << s("张三%1 市场部 上海") << 1;
    QTest::newRow("short lines") << s("%1") << 2;
    QTest::newRow("alike at the ends, lengths differ") << s("参与者%1号") << 0;
}

// A winner is looked for through the whole list, however many of its lines
// look like it, and only its equals leave: in every chunk, the last line
// without a break emptied.
void TestLineBox::removeEqualAmongLookAlikes()
{
    QFETCH(QString, pattern);
    QFETCH(int, width);
    // Numbers repeat after 97 entries, so each line has copies spread evenly through the list,
    // with 96 lines that resemble it between one copy and the next.
    const auto line = [&](int i) {
        return pattern.arg(width ? QString::number(i % 97, 36).rightJustified(width, u'0')
                                 : QString::number(i % 97));
    };
    const QString winner = line(13);
    QStringList model;
    QString text;
    for (int i = 0; i < 4000; ++i) {
        const QString entry = line(i);
        text += entry;
        if (i + 1 < 4000)
            text += s("\r\n");
        if (entry != winner)
            model << entry;
    }
    // Number 13 comes at 13, 110 and so on up to 3990, which is 42 times in 4000 entries, so the
    // model keeps 3958.
    QVERIFY(model.size() < 4000 - 30); // the winner is in every chunk
    const bool lastWins = line(3999) == winner;
    LineStore store;
    store.setText(text);
    // Makes sure that the list really spans several chunks; with a single one the loop below would
    // show nothing about searching across them.
    QVERIFY(store.table()->chunks().size() > 2);
    // Each chunk finds its first equal block, and no block for a line that
    // only looks like its own.
    const QString absent = line(96).replace(line(96).size() / 2, 1, u'~');
    for (const auto &chunk : store.table()->chunks()) {
        int first = 0;
        // A simple scan gives the expected answer. It stops at blocks() when there is no match,
        // and that end value is also what find must return then.
        while (first < chunk->blocks() && chunk->block(first) != winner)
            ++first;
        QCOMPARE(chunk->find(winner, 0, chunk->blocks()), first);
        // The second search starts just behind the first hit, which shows that find respects its
        // starting index. The test skips it when no block is left to search.
        if (first + 1 < chunk->blocks()) {
            int next = first + 1;
            while (next < chunk->blocks() && chunk->block(next) != winner)
                ++next;
            QCOMPARE(chunk->find(winner, first + 1, chunk->blocks()), next);
        }
        QCOMPARE(chunk->find(absent, 0, chunk->blocks()), chunk->blocks());
    }
    const std::vector<int> removed = store.removeEqualLines(winner);
    // A winning last line without a break would be emptied, not removed as a block, and so would
    // not be counted. Here entry 3999 has number 22, so nothing is subtracted and 42 removals are
    // expected.
    QCOMPARE(int(removed.size()), 4000 - model.size() - (lastWins ? 1 : 0));
    QCOMPARE(store.count(), model.size());
    for (int i = 0; i < model.size(); ++i)
        QCOMPARE(store.line(i), model.at(i));
    // Nothing equal is left to find.
    QVERIFY(store.removeEqualLines(winner).empty());
}

void TestLineBox::chunksOnlyRead_data()
{
    // The text column is made with fromRawData and only points at its characters. Something else
    // must hold them until the test has run, which is what the owner column is for.
    QTest::addColumn<QString>("owner"); // keeps the characters alive
    QTest::addColumn<QString>("text");  // the same characters, not owned
    QTest::newRow("literal") << QString()
                             << QString::fromRawData(reinterpret_cast<const QChar *>(literal),
                                                     std::size(literal) - 1);
    QString big;
    for (int i = 0; i < 5000; ++i)
        big += s("参与者%1\r\n").arg(i);
    // Storing big in the row shares its buffer and does not copy it, so the pointer in the second
    // column stays valid after this function returns and the local string is gone.
    QTest::newRow("many chunks") << big << QString::fromRawData(big.constData(), big.size());
}

// A chunk is read from several threads at once: reading its blocks and
// looking for a line must not touch its buffer, not even to reallocate a
// string that does not own its characters.
void TestLineBox::chunksOnlyRead()
{
    QFETCH(QString, owner);
    QFETCH(QString, text);
    // The address is noted before the store sees the text, to be compared with where the blocks
    // are read and with where the text lies at the end.
    const QChar *const characters = text.constData();
    LineStore store;
    store.setText(text);
    // The word is in neither text, so the search runs to the end and nothing is edited. An edit
    // could rightly move blocks elsewhere and spoil the address checks below.
    store.removeEqual(s("nobody")); // looks through every chunk
    // The characters are copied into a separate string for normalizing, so that the text under
    // test is not itself touched by the check.
    QCOMPARE(store.text(), normalizeBreaks(QString(text.constData(), text.size())));
    qsizetype at = 0;
    for (int b = 0; b < store.blockCount(); ++b) {
        const QStringView block = store.block(b);
        // Compares addresses, not contents: a block must be a view into the original characters.
        // In the literal the blocks start at 0, 7, 12, 18 and 19, the one at 18 being blank.
        QVERIFY2(block.data() == characters + at,
                 qPrintable(s("block %1 is not read where the text lies").arg(b)));
        at += block.size();
        // Indexing goes through a view because text is not const, and its own operator could
        // detach the string and move the characters being checked.
        const QStringView all(text);
        if (at < all.size())
            at += all[at] == u'\r' && at + 1 < all.size() && all[at + 1] == u'\n' ? 2 : 1;
    }
    QCOMPARE(text.constData(), characters);
}

namespace {

// What a screen reader keeps: the text it was told, changed by each event.
// An event that says it removed what the copy does not hold there is wrong.
QString *accessibleCopy = nullptr;
// Both pointers refer to locals of the running test and are null outside it. The two are set and
// cleared together, as the handler checks only accessibleCopy before it uses either.
QStringList *accessibleErrors = nullptr;

// Qt takes a plain function as update handler, so it cannot capture anything and works through the
// two file-scope pointers.
void followAccessibility(QAccessibleEvent *event)
{
    if (!accessibleCopy)
        return;
    QString &copy = *accessibleCopy;
    // Applies one change to the copy at once, so the position in the next event must refer to the
    // text as already changed. Mismatches are collected and not failed here, since a failing macro
    // would only leave this handler and not the test.
    const auto apply = [&](int at, const QString &removed, const QString &inserted) {
        if (at < 0 || copy.mid(at, removed.size()) != removed)
            *accessibleErrors << s("at %1 '%2' was said removed, the copy has '%3'")
                                     .arg(at)
                                     .arg(removed, copy.mid(at, removed.size()));
        copy.replace(at, removed.size(), inserted);
    };
    switch (event->type()) {
    case QAccessible::TextInserted: {
        auto *e = static_cast<QAccessibleTextInsertEvent *>(event);
        apply(e->changePosition(), QString(), e->textInserted());
        break;
    }
    case QAccessible::TextRemoved: {
        auto *e = static_cast<QAccessibleTextRemoveEvent *>(event);
        apply(e->changePosition(), e->textRemoved(), QString());
        break;
    }
    case QAccessible::TextUpdated: {
        auto *e = static_cast<QAccessibleTextUpdateEvent *>(event);
        apply(e->changePosition(), e->textRemoved(), e->textInserted());
        break;
    }
    // Other events, such as those for focus or the caret, do not change the text and are passed
    // over.
    default:
        break;
    }
}

// Each value says how the row's arg is read: as text for most, but as a line index written in
// digits for DeleteLine.
enum class Edit { SetText, SetLines, Append, DeleteLine, RemoveEqual, Type, ReplaceSelection };

} // namespace

Q_DECLARE_METATYPE(Edit)

void TestLineBox::accessibleCopyFollowsEdits_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("arg");
    const QString list = s("张三\r\n13688886666\r\n李四\r\n张三\r\n王五\r\n");
    QTest::newRow("setText") << list << Edit::SetText << s("甲\n乙");
    QTest::newRow("setText to empty") << list << Edit::SetText << s("");
    QTest::newRow("setLines, as an import sets them") << list << Edit::SetLines << s("甲\n乙\r\n");
    QTest::newRow("append") << list << Edit::Append << s("赵六");
    // The break added after "b" is new text as well, so the events must report it together with
    // "c" and its own break.
    QTest::newRow("append after no break") << s("a\r\nb") << Edit::Append << s("c");
    QTest::newRow("deleteLine") << list << Edit::DeleteLine << s("1");
    QTest::newRow("deleteLine, the last without break")
        << s("a\r\nb") << Edit::DeleteLine << s("1");
    // The two copies lie apart with other entries between them. If they are reported one by one,
    // the position of the later event depends on what the earlier one already took out.
    QTest::newRow("removeEqual, twice in the list") << list << Edit::RemoveEqual << s("张三");
    QTest::newRow("removeEqual, once") << list << Edit::RemoveEqual << s("王五");
    QTest::newRow("removeEqual, the last without break")
        << s("a\r\nb\r\na") << Edit::RemoveEqual << s("a");
    QTest::newRow("removeEqual, absent") << list << Edit::RemoveEqual << s("无名");
    QTest::newRow("typing") << list << Edit::Type << s("x\ny");
    QTest::newRow("selection replaced") << list << Edit::ReplaceSelection << s("新\r\n");
    // The winner stands at 3, 703, 1403, 2103 and 2803, five times among 3000 lines.
    QString many;
    for (int i = 0; i < 3000; ++i)
        many += (i % 700 == 3 ? s("中奖者") : s("参与者%1").arg(i)) + s("\r\n");
    QTest::newRow("removeEqual across chunks") << many << Edit::RemoveEqual << s("中奖者");
}

// A screen reader keeps a copy of the text from the change events alone:
// each must tell what was really removed, and where, and what came in.
void TestLineBox::accessibleCopyFollowsEdits()
{
    QFETCH(QString, initial);
    QFETCH(Edit, edit);
    QFETCH(QString, arg);
    ListMemo memo;
    memo.resize(220, 160);
    memo.setText(initial);
    // The copy starts as the box's own text with CR LF breaks, so positions in the events must
    // count a break as two characters.
    QString copy = memo.text();
    QStringList errors;
    accessibleCopy = &copy;
    accessibleErrors = &errors;
    QAccessible::installUpdateHandler(followAccessibility);
    QAccessible::setActive(true);
    // QVERIFY and QSKIP return from the middle of the function, so the cleanup is tied to the
    // scope. Without it a later event would write through pointers to locals that no longer exist.
    const auto restore = qScopeGuard([] {
        QAccessible::installUpdateHandler(nullptr);
        accessibleCopy = nullptr;
        accessibleErrors = nullptr;
    });
    // On X the accessibility bridge comes up a moment after the application.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QSKIP("no accessibility on this platform: tst_linebox_accessibility runs this on X");
    // Windows turns Qt's accessibility on only for a screen reader's client,
    // which wine has none of.
    if (QGuiApplication::platformName() == QLatin1String("windows"))
        QSKIP("no screen reader asks on this desktop: tst_linebox_accessibility runs this on X");
    // Waits before the edit, because events that are not sent while accessibility is inactive
    // would leave the copy behind for no fault of the box.
    QVERIFY(QTest::qWaitFor([] { return QAccessible::isActive(); }, 15000));

    switch (edit) {
    case Edit::SetText:
        memo.setText(arg);
        break;
    case Edit::SetLines:
        memo.setLines(LineTable::parse(arg));
        break;
    case Edit::Append:
        memo.append(arg);
        break;
    case Edit::DeleteLine:
        memo.deleteLine(arg.toInt());
        break;
    case Edit::RemoveEqual:
        memo.removeEqual(arg);
        break;
    case Edit::Type:
        // Position 4 of the second line lies inside the number, so typing x, Return and y splits
        // it into "1368x" and "y8886666".
        memo.setCursorPosition({1, 4});
        for (const QChar c : arg) {
            if (c == u'\n')
                QTest::keyClick(&memo, Qt::Key_Return);
            else
                QTest::keyClicks(&memo, QString(c));
        }
        break;
    case Edit::ReplaceSelection:
        memo.select({0, 1}, {2, 1});
        memo.insertPlainText(arg);
        break;
    }
    // Checked before the copy, as a wrongly reported removal says more about the cause than two
    // texts that differ.
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));
    QCOMPARE(copy, memo.text());
}

namespace {

// Ways in which an operator or the program can move away from a composition; the table expects the
// same final text from each of them.
enum class Interrupt {
    Press,
    DoubleClick,
    RightClick,
    FocusElsewhere,
    MoveCursor,
    ReadOnly
};

} // namespace

Q_DECLARE_METATYPE(Interrupt)

void TestLineBox::compositionCommittedWhereTyped_data()
{
    QTest::addColumn<Interrupt>("interrupt");
    QTest::addColumn<QString>("expected");
    const QString typed = s("张三\r\n王五\r\n13688886666\r\n章三");
    QTest::newRow("mouse press elsewhere") << Interrupt::Press << typed;
    QTest::newRow("double click elsewhere") << Interrupt::DoubleClick << typed;
    QTest::newRow("right click elsewhere") << Interrupt::RightClick << typed;
    QTest::newRow("focus to another box") << Interrupt::FocusElsewhere << typed;
    QTest::newRow("the insertion point set") << Interrupt::MoveCursor << typed;
    QTest::newRow("made read-only") << Interrupt::ReadOnly << typed;
}

// A name being composed at the end of the list stays there, whatever the
// operator does to interrupt the composition: it is committed where it was
// typed before the insertion point moves elsewhere.
void TestLineBox::compositionCommittedWhereTyped()
{
    QFETCH(Interrupt, interrupt);
    QFETCH(QString, expected);
    QWidget window;
    auto *memo = new ListMemo(&window);
    memo->setGeometry(0, 0, 300, 200);
    auto *other = new QLineEdit(&window);
    other->setGeometry(0, 210, 300, 30);
    window.resize(300, 250);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    memo->setFocus();
    QTRY_VERIFY(memo->hasFocus());
    memo->setText(s("张三\r\n王五\r\n13688886666\r\n"));
    // Ctrl+End goes to the empty block after the final break. The name composed there becomes a
    // fourth entry, which has no break of its own, as the expected text shows.
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);

    // The middle of the third entry, as the operator clicks it.
    memo->setCursorPosition({2, 4}); // only to find where it shows
    // The rectangle is in viewport coordinates, which is why the mouse events below go to the
    // viewport. It is measured before composing, as moving the insertion point later would itself
    // interrupt the composition.
    const QPoint third = memo->cursorRect().center();
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);

    // An event with a preedit and no commit string only shows the name; the text must not contain
    // it until it is committed.
    QInputMethodEvent composing(s("章三"), {});
    QApplication::sendEvent(memo, &composing);
    QCOMPARE(memo->text(), s("张三\r\n王五\r\n13688886666\r\n")); // not yet committed

    switch (interrupt) {
    case Interrupt::Press:
        QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, third);
        // The name was committed at the end of the list, yet the insertion point must be where the
        // click fell, not behind the committed name.
        QVERIFY(memo->cursorPosition() == (TextPos{2, 4}));
        break;
    case Interrupt::DoubleClick:
        QTest::mouseDClick(memo->viewport(), Qt::LeftButton, {}, third);
        break;
    case Interrupt::RightClick:
        QTest::mousePress(memo->viewport(), Qt::RightButton, {}, third);
        QTest::mouseRelease(memo->viewport(), Qt::RightButton, {}, third);
        break;
    case Interrupt::FocusElsewhere:
        // Focus moves through the window system, so the test waits until the other box really has
        // it before looking at the text.
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        break;
    case Interrupt::MoveCursor:
        memo->setCursorPosition({2, 4});
        break;
    case Interrupt::ReadOnly:
        memo->setReadOnly(true);
        break;
    }
    QCOMPARE(memo->text(), expected);
    // Nothing is left composing: an input method that commits now adds nothing.
    QInputMethodEvent done;
    // This event has neither preedit nor commit string, as when an input method ends its
    // composition. A leftover preedit committed now would show up as a second name.
    QApplication::sendEvent(memo, &done);
    QCOMPARE(memo->text(), expected);
}

namespace {

using Change = std::function<void(LineBox &)>;

} // namespace

// A row carries the change itself as a function, so the same one can be run on the list box and
// then on the stock box. That is why it takes a LineBox reference and not a concrete type.
Q_DECLARE_METATYPE(TextPos)
Q_DECLARE_METATYPE(Change)

void TestLineBox::programChangesLeaveTheComposition_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<TextPos>("anchor");
    QTest::addColumn<TextPos>("caret");
    QTest::addColumn<QString>("preedit");
    QTest::addColumn<Change>("change");
    QTest::addColumn<QString>("changed");
    QTest::addColumn<TextPos>("anchorAfter");
    QTest::addColumn<TextPos>("caretAfter");
    QTest::addColumn<QString>("committed"); // once the input method commits the preedit
    // Where this is false the stock box is known to end differently, and the comparison with it is
    // skipped.
    QTest::addColumn<bool>("asStock");
    const QString list = s("张三\r\n王五\r\n13688886666\r\n");
    const QString name = s("章三");
    // The list has three entries, so this is the empty block after the final break, where a new
    // name would be typed.
    const TextPos end{3, 0};
    // The lambda captures a QString of its own, so the row does not depend on locals of this
    // function, which are gone when the test runs.
    const auto removeEqual = [](const char *line) {
        return Change([line = s(line)](LineBox &box) { box.removeEqual(line); });
    };
    const auto setText = [](const char *text) {
        return Change([text = s(text)](LineBox &box) { box.setText(text); });
    };
    const Change append = [](LineBox &box) { box.append(s("赵六")); };
    const Change deleteFirst = [](LineBox &box) { box.deleteLine(0); };
    // A name composed on a line of its own after the list, or at the end of an entry.
    QTest::newRow("a winner above removed")
        << list << end << end << name << removeEqual("王五") << s("张三\r\n13688886666\r\n")
        << TextPos{2, 0} << TextPos{2, 0} << s("张三\r\n13688886666\r\n章三") << true;
    // What is removed lies behind the insertion point, so the point does not move, and the name
    // goes in after the first entry.
    QTest::newRow("a winner below removed")
        << list << TextPos{0, 2} << TextPos{0, 2} << name << removeEqual("13688886666")
        << s("张三\r\n王五\r\n") << TextPos{0, 2} << TextPos{0, 2} << s("张三章三\r\n王五\r\n")
        << true;
    // The line holding the insertion point disappears, so the point goes to the start of the line
    // that takes its place. The committed name therefore ends up in front of the number.
    QTest::newRow("the entry being typed removed")
        << list << TextPos{1, 2} << TextPos{1, 2} << name << removeEqual("王五")
        << s("张三\r\n13688886666\r\n") << TextPos{1, 0} << TextPos{1, 0}
        << s("张三\r\n章三13688886666\r\n") << true;
    QTest::newRow("a line above deleted")
        << list << end << end << name << deleteFirst << s("王五\r\n13688886666\r\n")
        << TextPos{2, 0} << TextPos{2, 0} << s("王五\r\n13688886666\r\n章三") << true;
    // The new entry takes the empty block where the name was being typed, and the insertion point
    // moves on to the block after it, from {3, 0} to {4, 0}.
    QTest::newRow("an entry appended")
        << list << end << end << name << append << list + s("赵六\r\n") << TextPos{4, 0}
        << TextPos{4, 0} << list + s("赵六\r\n章三") << true;
    // The stock box moves its insertion point past the appended entry, and
    // the name goes in there.
    QTest::newRow("an entry appended after the line being typed")
        << s("张三\r\n王五") << TextPos{1, 2} << TextPos{1, 2} << name << append
        << s("张三\r\n王五\r\n赵六\r\n") << TextPos{1, 2} << TextPos{1, 2}
        << s("张三\r\n王五章三\r\n赵六\r\n") << false;
    QTest::newRow("the list cleared") << list << end << end << name << setText("") << QString()
                                      << TextPos{} << TextPos{} << name << true;
    // Nothing of the old text is left to hold on to, so the insertion point goes to the start and
    // the name is committed in front of the first new entry.
    QTest::newRow("a list imported")
        << list << end << end << name << setText("李四\r\n赵六\r\n") << s("李四\r\n赵六\r\n")
        << TextPos{} << TextPos{} << s("章三李四\r\n赵六\r\n") << true;
    // The stock box, compared below, has no such call: it takes the text.
    const Change setLines = [](LineBox &box) {
        const QString text = s("李四\r\n赵六\r\n");
        // The cast picks the call by the real type of the box, so one Change value serves both
        // halves of the test.
        if (auto *memo = dynamic_cast<ListMemo *>(&box))
            memo->setLines(LineTable::parse(text));
        else
            box.setText(text);
    };
    QTest::newRow("a list imported already split")
        << list << end << end << name << setLines << s("李四\r\n赵六\r\n") << TextPos{} << TextPos{}
        << s("章三李四\r\n赵六\r\n") << true;
    // A selection, which no composition has, follows its text too.
    QTest::newRow("a selection across a removed entry")
        << list << TextPos{0, 1} << TextPos{2, 3} << QString() << removeEqual("王五")
        << s("张三\r\n13688886666\r\n") << TextPos{0, 1} << TextPos{1, 3}
        << s("张三\r\n13688886666\r\n") << true;
    // The anchor was inside the removed entry and drops to the start of the line now at that
    // index. The other end stays in its own line at column 3, while that line moves from 2 to 1.
    QTest::newRow("a selection from a removed entry")
        << list << TextPos{1, 1} << TextPos{2, 3} << QString() << removeEqual("王五")
        << s("张三\r\n13688886666\r\n") << TextPos{1, 0} << TextPos{1, 3}
        << s("张三\r\n13688886666\r\n") << true;
}

// What the program does to the list (a draw's removal, an import, a clear)
// leaves the name the operator is composing alone: it is not committed, so
// neither the list nor the draw's copy of it ever holds part of it; it stays
// with its line, drawn at the insertion point; and it goes in there once the
// input method commits it. A stock text box ends the same, but where a
// row says otherwise.
void TestLineBox::programChangesLeaveTheComposition()
{
    QFETCH(QString, initial);
    QFETCH(TextPos, anchor);
    QFETCH(TextPos, caret);
    QFETCH(QString, preedit);
    QFETCH(Change, change);
    QFETCH(QString, changed);
    QFETCH(TextPos, anchorAfter);
    QFETCH(TextPos, caretAfter);
    QFETCH(QString, committed);
    QFETCH(bool, asStock);

    // Focused in an active window, where the input method works on it.
    QWidget window;
    auto *memo = new ListMemo(&window);
    memo->setGeometry(0, 0, 300, 200);
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    memo->setFocus();
    QTRY_VERIFY(memo->hasFocus());
    // Taken before the text is set, so the checks below also need the mirror to have followed
    // setText and the later change.
    const LineMirror &mirror = memo->document()->published();
    memo->setText(initial);
    memo->select(anchor, caret);

    // The drawing checks count pixels of exactly this colour, so they rely on nothing else in the
    // box being painted in pure red.
    const QColor mark(255, 0, 0);
    QTextCharFormat look;
    look.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    look.setUnderlineColor(mark);
    const auto compose = [&](QWidget *box) {
        // The selection rows have no preedit. They must send no event, since even an empty one
        // could disturb the selection under test.
        if (preedit.isEmpty())
            return;
        QInputMethodEvent composing(preedit, {{QInputMethodEvent::TextFormat, 0,
                                               int(preedit.size()), QVariant(QTextFormat(look))}});
        QApplication::sendEvent(box, &composing);
    };
    const auto commit = [&](QWidget *box) {
        if (preedit.isEmpty())
            return;
        QInputMethodEvent done;
        done.setCommitString(preedit);
        QApplication::sendEvent(box, &done);
    };
    // Pixels of the composition's underline in the insertion point's row.
    const auto markedAtCaret = [&] {
        const QImage image = memo->viewport()->grab().toImage();
        const QRect row = memo->cursorRect();
        int count = 0;
        // The row is cut to the image, because the caret's rectangle may lie partly outside the
        // viewport.
        for (int y = std::max(0, row.top()); y <= row.bottom() && y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y) == mark;
        return count;
    };

    compose(memo);
    QCOMPARE(memo->text(), initial);
    // The change happens between composing and committing, while the name is on screen but not in
    // the text.
    change(*memo);
    QCOMPARE(memo->text(), changed);
    // A store is built on the mirror's table to read all its text at once, which shows that the
    // worker's side holds no part of the name either.
    QCOMPARE(LineStore(mirror.table()).text(), changed);
    QCOMPARE(memo->anchorPosition(), anchorAfter);
    QCOMPARE(memo->cursorPosition(), caretAfter);
    // The text alone cannot show whether the composition survived, so its underline is looked for
    // in the row of the insertion point.
    if (!preedit.isEmpty())
        QVERIFY2(markedAtCaret() > 0, "the composition is not shown at the insertion point");
    commit(memo);
    QCOMPARE(memo->text(), committed);

    if (!asStock)
        return;
    Memo stock;
    stock.resize(300, 200);
    stock.setText(initial);
    const auto at = [&](TextPos p) {
        return stock.document()->findBlockByNumber(p.block).position() + p.column;
    };
    // The reverse of the function above: finds the block that holds a document position and takes
    // its start away to get the column.
    const auto pos = [&](int position) {
        const QTextBlock b = stock.document()->findBlock(position);
        return TextPos{b.blockNumber(), position - b.position()};
    };
    QTextCursor c(stock.document());
    c.setPosition(at(anchor));
    c.setPosition(at(caret), QTextCursor::KeepAnchor);
    stock.setTextCursor(c);
    // Compose, change and commit follow in the same order as for the list box, so differences come
    // from the boxes and not from the steps.
    compose(&stock);
    change(stock);
    QCOMPARE(stock.text(), changed);
    QCOMPARE(pos(stock.textCursor().anchor()), anchorAfter);
    QCOMPARE(pos(stock.textCursor().position()), caretAfter);
    commit(&stock);
    QCOMPARE(stock.text(), committed);
}

void TestLineBox::compositionDrawnWithFormats_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("underline"); // else a highlighted segment
    QTest::newRow("underlined") << 0 << 2 << true;
    // Covers only the second of the two characters, so start and length must be taken from the
    // attribute and not assumed to span the whole preedit.
    QTest::newRow("highlighted segment") << 1 << 1 << false;
}

// The composition looks as the input method asks, so that it is not taken
// for an entry.
void TestLineBox::compositionDrawnWithFormats()
{
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(bool, underline);
    const QColor mark(255, 0, 0);
    ListMemo memo;
    memo.resize(300, 120);
    memo.setText(s("张三\r\n"));
    memo.setCursorPosition({1, 0});
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    // Counts in the whole viewport, unlike the test above, since here the question is only whether
    // the format is drawn at all.
    const auto marked = [&] {
        const QImage image = memo.viewport()->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y) == mark;
        return count;
    };
    QTextCharFormat format;
    if (underline) {
        format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        format.setUnderlineColor(mark);
    } else {
        format.setBackground(mark);
    }
    QInputMethodEvent composing(
        s("章三"), {{QInputMethodEvent::TextFormat, start, length, QVariant(QTextFormat(format))}});
    QApplication::sendEvent(&memo, &composing);
    QVERIFY(marked() > 0);
    QInputMethodEvent committed;
    committed.setCommitString(s("章三"));
    QApplication::sendEvent(&memo, &committed);
    // The format came with the preedit and must end with it; one left on the committed text would
    // keep the count above zero.
    QCOMPARE(marked(), 0); // the entry itself is drawn plain
}

// The input method places its candidate window by the caret: it must get
// the caret's place in the box's coordinates, frame included, and get it
// again whenever the caret moves on screen, by scrolling too.
void TestLineBox::inputMethodKnowsWhereTheCaretIs()
{
    ListMemo memo;
    memo.setFrameStyle(QFrame::Box | QFrame::Plain);
    // A thick frame sets the viewport off from the box's own corner, so an answer given in
    // viewport coordinates by mistake would differ from the right one.
    memo.setLineWidth(6);
    memo.resize(300, 200);
    QString lines;
    // A hundred entries do not fit into the box, so there is something to scroll.
    for (int i = 0; i < 100; ++i)
        lines += s("参与者%1\r\n").arg(i);
    memo.setText(lines);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    QApplication::setActiveWindow(&memo);
    memo.setFocus();
    QTRY_VERIFY(memo.hasFocus());
    memo.setCursorPosition({3, 2});

    // Where the caret really is: its rectangle in the viewport, as drawn.
    const auto caretInBox = [&] {
        return memo.cursorRect().translated(memo.viewport()->mapTo(&memo, QPoint(0, 0)));
    };
    const auto told = [&] {
        // The query is called through QWidget, where it is public, so the test does not depend on
        // the access the list box gives it.
        return static_cast<QWidget &>(memo).inputMethodQuery(Qt::ImCursorRectangle).toRect();
    };
    QCOMPARE(told(), caretInBox());

    // The spy must exist before the wheel event, as it records only the signals sent after its
    // creation.
    QSignalSpy updates(QGuiApplication::inputMethod(), &QInputMethod::cursorRectangleChanged);
    const QRect before = told();
    const QPoint middle = memo.viewport()->rect().center();
    // An angle of -120 is one notch of an ordinary wheel, turned towards the user, which scrolls
    // down.
    QWheelEvent wheel(middle, memo.viewport()->mapToGlobal(middle), {}, {0, -120}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(memo.viewport(), &wheel);
    // Confirms that the wheel really scrolled; otherwise the caret would not have moved on screen
    // and the checks after this would mean nothing.
    QVERIFY(memo.verticalScrollBar()->value() > 0);
    QVERIFY(told() != before);
    QCOMPARE(told(), caretInBox());
    // The right answer to a query is not enough, because an input method asks again only once it
    // is told of a change.
    QVERIFY2(!updates.isEmpty(), "the input method was not told the caret moved");
}

// The macro supplies a main that creates the application object, which must exist before any
// widget. The moc file is included after it because the class with Q_OBJECT is defined in this
// source and not in a header.
QTEST_MAIN(TestLineBox)
#include "tst_linebox.moc"
