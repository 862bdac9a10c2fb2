/*
 * Shows and edits a list of lines held in a LineDocument. Typing, pasting, drops and input method
 * commits end in replaceRange, which changes the document, records the step for undo and calls
 * afterEdit. Changes made elsewhere arrive through followChange, whose handlers move the insertion
 * point, the anchor and the top row, then end in afterEdit as well. m_top names the first row in
 * view and the scroll bar counts rows, with syncScrollBar keeping the two in step. Text being
 * composed stays outside the document until it is committed, so code that moves the insertion
 * point commits it first.
 */
#include "platform/widgets/listmemo.h"

#include "platform/widgets/listmemoaccessible.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace plat {

namespace {

constexpr int Segment = ListMemoLayout::Segment;
constexpr int Margin = ListMemoLayout::Margin;
constexpr int CaretWidth = ListMemoLayout::CaretWidth;

// The list's own text has \r\n between lines. Text that leaves the box for the clipboard, a drag
// or the input method goes through here and carries a bare \n instead.
QString withNewlines(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

ListMemo::ListMemo(QWidget *parent) : QAbstractScrollArea(parent)
{
    // The initialiser of a function's static runs once per process, so the first box made installs
    // the factory and later ones skip it.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleListMemo);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(1);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The box starts on its own document, and setDocument turns null into that same one, so m_doc
    // points at a document from here on.
    showDocument(&m_ownDocument);
}

ListMemo::~ListMemo()
{
    // A list that is the box's child goes only after the box's own parts:
    // the box must hear nothing of it by then.
    disconnect(m_docChanged);
    disconnect(m_docDestroyed);
}

// -- The document ---------------------------------------------------------------

void ListMemo::setDocument(LineDocument *document)
{
    // Null means going back to the box's own document. Setting the document already shown returns
    // early, which keeps the undo history, the insertion point and the scroll position;
    // showDocument would reset all three.
    if (!document)
        document = &m_ownDocument;
    if (document == m_doc)
        return;
    // A name being composed goes into the list it was typed in.
    commitPreedit();
    showDocument(document);
}

// Both connections to the previous document are cut before m_doc changes, or its later changes
// would move marks that now belong to another list. History and marks are positions in the old
// text, so they start afresh, and afterEdit then lays out the new list from its top.
void ListMemo::showDocument(LineDocument *document)
{
    disconnect(m_docChanged);
    disconnect(m_docDestroyed);
    m_doc = document;
    m_docChanged = connect(m_doc, &LineDocument::changed, this, &ListMemo::followChange);
    if (m_doc != &m_ownDocument) {
        // Only the QObject is left of it by then: nothing of it is read.
        m_docDestroyed = connect(m_doc, &QObject::destroyed, this, [this] {
            // The composition is dropped, not committed: a commit would write through m_doc, whose
            // LineDocument part is already destroyed when this signal comes.
            m_composition.text.clear();
            showDocument(&m_ownDocument);
        });
    }
    m_layout.setStore(m_doc->store());
    m_history.clear();
    m_cursor = m_anchor = {};
    m_top = {};
    afterEdit();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::TextUpdated);
        QAccessible::updateAccessibility(&event);
    }
}

// Brings the box in line with a change of the document it did not make itself. While m_editing is
// set the change is replaceRange's own, and that method sets the marks and records the step. For a
// change from elsewhere the undo steps are dropped, since their positions were taken in the text
// as it was before.
void ListMemo::followChange(const LineChange &change)
{
    if (m_editing)
        return;
    m_history.clear();
    switch (change.kind) {
    case LineChange::Kind::Replaced:
        return followReplaced(change);
    case LineChange::Kind::Appended:
        return followAppended(change);
    case LineChange::Kind::LineDeleted:
        return followLineDeleted(change);
    case LineChange::Kind::EqualRemoved:
        return followEqualRemoved(change);
    case LineChange::Kind::Reset:
        return followReset(change);
    }
}

void ListMemo::followReplaced(const LineChange &change)
{
    // As in Qt's own text boxes: positions inside the range, and one just
    // where text went in, go to the new text's end; those after it move
    // with the text that follows it.
    const auto follow = [&](TextPos &p) {
        // For example, with from {2,3}, to {2,5} and end {3,1}, a mark at {2,4} goes to {3,1}, one
        // at {2,8} keeps its three characters' distance and goes to {3,4}, and one at {7,0} goes
        // to {8,0}. A mark before {2,3} stays.
        if (p < change.from)
            return;
        if (p <= change.to)
            p = change.end;
        else if (p.block == change.to.block)
            p = {change.end.block, change.end.column + (p.column - change.to.column)};
        else
            p.block += change.end.block - change.to.block;
    };
    follow(m_cursor);
    follow(m_anchor);
    // A view that starts below the range moves with its entry. One that starts inside the range
    // has lost its entry and goes to the first row of the block where the range began. A view
    // starting in that first block stays, and relayout corrects its segment and line if the block
    // got shorter.
    if (m_top.block > change.to.block)
        m_top.block += change.end.block - change.to.block;
    else if (m_top.block > change.from.block)
        m_top = {change.from.block, 0, 0};
    afterEdit();
    tellAccessibility(
        this, change.before.offsetOf(change.from),
        [&] { return change.before.textBetween(change.from, change.to); },
        [&] { return store().textBetween(change.from, change.end); });
}

// An entry can be appended in two ways. After "a" with no break, the list becomes "a", the new
// entry and an empty line, so the text that went in begins with a break. After "a" and an empty
// line, the entry fills in above that empty line and the text begins with the entry itself.
void ListMemo::followAppended(const LineChange &change)
{
    const LineStore &was = change.before;
    const qint64 at = was.length();
    const int last = was.blockCount() - 1;
    const bool breakFirst = !was.block(last).isEmpty();
    if (!breakFirst) {
        // The empty line after the last entry is where a new one is typed:
        // the appended entry goes in above it, and the insertion point, the
        // selection and a name being composed stay on it.
        const TextPos end{store().blockCount() - 1, 0};
        // Marks on the old empty last line go to the new last line. Marks on earlier entries need
        // no change, since nothing above them moved.
        for (TextPos *p : {&m_cursor, &m_anchor}) {
            if (p->block == last)
                *p = end;
        }
    }
    afterEdit();
    tellAccessibility(
        this, at, [] { return QString(); },
        [&] {
            return (breakFirst ? QStringLiteral("\r\n") : QString()) + change.line +
                   QStringLiteral("\r\n");
        });
}

// change.to lies in another block when the line left together with its break, and in the same
// block when only its text went. In the second case no block number changes, and afterEdit's clamp
// brings a mark's column back into the shortened line.
void ListMemo::followLineDeleted(const LineChange &change)
{
    const int index = change.from.block;
    // Positions after the line move up with it.
    const auto follow = [&](TextPos &p) {
        if (p.block == index && change.to.block != index)
            p = {index, 0};
        else if (p.block > index && change.to.block != index)
            --p.block;
    };
    follow(m_cursor);
    follow(m_anchor);
    // A view that starts on the deleted line itself keeps its block number and so shows the entry
    // that moved up into its place.
    if (m_top.block > index && change.to.block != index)
        --m_top.block;
    afterEdit();
    tellAccessibility(
        this, change.before.offsetOf(change.from),
        [&] { return change.before.textBetween(change.from, change.to); },
        [] { return QString(); });
}

void ListMemo::followReset(const LineChange &change)
{
    // A name being composed has lost its line: it goes on at the start,
    // where the insertion point now is, and goes in there only once the
    // operator chooses it.
    m_cursor = m_anchor = {};
    m_top = {};
    afterEdit();
    tellAccessibility(
        this, 0, [&] { return change.before.text(); }, [&] { return store().text(); });
}

void ListMemo::followEqualRemoved(const LineChange &change)
{
    // The same table before and after means that nothing was removed, so there is nothing to lay
    // out or to announce.
    if (change.before.table() == store().table())
        return;
    const std::vector<int> &removed = change.removed;
    // Entries above the insertion point and the view that leave move them
    // up with the rest, so the operator stays on the entry in front of them,
    // with a name being composed there. Where that entry itself leaves, they
    // go to the start of the one after it.
    const auto follow = [&](TextPos &p) {
        // lower_bound needs the removed block numbers in ascending order, and the distance to its
        // result is the number of removed entries above p. With blocks 1 and 4 removed, a mark in
        // block 5 has two above it and goes to block 3. A mark in block 4 has one above it, goes
        // to block 3 too, and loses its column because its own entry left.
        const auto before = std::lower_bound(removed.begin(), removed.end(), p.block);
        const bool gone = before != removed.end() && *before == p.block;
        p.block -= static_cast<int>(before - removed.begin());
        if (gone)
            p.column = 0;
    };
    follow(m_cursor);
    follow(m_anchor);
    // The top row is followed as a position in column 0. Its segment and line are reset only when
    // its block number changes, so a view with nothing removed above it does not jump inside a
    // long wrapped entry.
    TextPos top{m_top.block, 0};
    follow(top);
    if (top.block != m_top.block)
        m_top = {top.block, 0, 0};
    afterEdit();
    if (!QAccessible::isActive())
        return;
    // One removal per entry, each at its place in the text as the removals
    // before it left it. A last entry without a break is emptied, its break
    // before it kept.
    const LineStore &was = change.before;
    const QString &line = change.line;
    const QString gone = line + QStringLiteral("\r\n");
    // Offsets are taken in the old text and lowered by what earlier rounds have announced as gone.
    // If the line is 3 long, a removal takes 5 with its break, so an entry that stood at offset 20
    // behind two removed ones is announced at 10.
    qint64 shift = 0;
    for (const int block : removed) {
        tellAccessibility(
            this, was.offsetOf({block, 0}) - shift, [&] { return gone; }, [] { return QString(); });
        shift += gone.size();
    }
    const int last = was.blockCount() - 1;
    if (!was.block(last).isEmpty() && store().block(store().blockCount() - 1).isEmpty() &&
        was.block(last) == line) {
        tellAccessibility(
            this, was.offsetOf({last, 0}) - shift, [&] { return line; }, [] { return QString(); });
    }
}

void ListMemo::setReadOnly(bool readOnly)
{
    // This has to come before m_readOnly is set: the commit goes in through replaceSelection,
    // which does nothing in a read-only box, and the composed text would be lost.
    if (readOnly)
        commitPreedit();
    m_readOnly = readOnly;
    setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
    viewport()->update();
}

// -- Editing --------------------------------------------------------------------

void ListMemo::afterEdit()
{
    // The marks and the top block are brought into the list before relayout, which looks up the
    // layout of m_top.block and the place of the insertion point. The upper limit takes for
    // granted that a store has at least one block, even for an empty list.
    m_cursor = store().clamp(m_cursor);
    m_anchor = store().clamp(m_anchor);
    m_top.block = std::clamp(m_top.block, 0, store().blockCount() - 1);
    relayout(false);
    // textChanged goes out once the marks and the layout fit the new text, and before
    // cursorPositionChanged, which afterCursorMove emits.
    emit textChanged();
    afterCursorMove();
}

// Fits the view to the current text, width and font. With widthOrFont set the laid-out pieces are
// thrown away, since their line breaks depend on both. m_top is then corrected from the coarse
// part to the fine: first the segment, then the line inside it, then the last row the view may
// start on.
void ListMemo::relayout(bool widthOrFont)
{
    if (widthOrFont)
        m_layout.clear();
    m_layout.compositionMoved();
    if (m_top.segment >= m_layout.segments(m_top.block))
        m_top = {m_top.block, 0, 0};
    // The line is checked only when it is above 0, which spares a layout in the common case. A
    // segment without lines gives max(0, -1), so the line falls back to 0.
    if (m_top.line > 0)
        m_top.line =
            std::min(m_top.line,
                     std::max(0, m_layout.layoutOf(m_top.block, m_top.segment)->lineCount() - 1));
    // The end of the list stays at the bottom of the box when entries
    // leave it: no blank rows while entries hide above.
    m_top = std::min(m_top, m_layout.maxTop());
    syncScrollBar();
    viewport()->update();
    updateInputMethodPlace();
}

void ListMemo::replaceSelection(QStringView text)
{
    if (m_readOnly)
        return;
    // from and to refer to the marks themselves. replaceRange takes its positions by value, so
    // they hold although it moves both marks to the end of the new text.
    const auto [from, to] = std::minmax(m_anchor, m_cursor);
    replaceRange(from, to, text);
}

// Editing in the box comes through here, undo and redo included. The offset and the text that goes
// are read before the document changes, as neither can be read from it afterwards. m_editing is
// set just around the change, so that followChange leaves it alone. The removed text is copied
// only when an accessibility client or the history will use it; a replayed step already has its
// text in the history.
void ListMemo::replaceRange(TextPos from, TextPos to, QStringView text)
{
    const qint64 at = store().offsetOf(from);
    const bool recording = !m_history.isReplaying();
    const QString gone =
        QAccessible::isActive() || recording ? store().textBetween(from, to) : QString();
    m_editing = true;
    m_cursor = m_anchor = m_doc->replace(from, to, text);
    m_editing = false;
    // An edit that takes nothing out and puts nothing in, such as Backspace at the very start,
    // leaves no step behind for undo.
    if (recording && (from != to || !text.isEmpty())) {
        // Two UTF-16 units are allowed because a character outside the basic plane is a surrogate
        // pair. Inserting "a" counts as typing, and so does deleting one character. Deleting a
        // line break does not, nor does replacing a selected "ab" by "c", since there from and to
        // differ and text is not empty.
        const auto small = [](QStringView t) {
            return t.size() <= 2 && !t.contains(u'\n') && !t.contains(u'\r');
        };
        const bool typing = from == to ? small(text) : text.isEmpty() && small(gone);
        m_history.record({from, to, m_cursor, gone, normalizeBreaks(text), typing});
    }
    m_desiredX = -1;
    afterEdit();
    ensureCursorVisible();
    tellAccessibility(
        this, at, [&] { return gone; },
        [&] {
            QString in = normalizeBreaks(text);
            return in;
        });
}

// -- Undo and redo ------------------------------------------------------------------

void ListMemo::undo()
{
    if (m_readOnly || !m_history.canUndo())
        return;
    // Text being composed goes before the replay, so that the layouts made during it do not carry
    // it along. The history calls replay for the ranges it restores.
    m_composition.text.clear();
    m_history.undo(std::bind_front(&ListMemo::replay, this));
    ensureCursorVisible();
}

void ListMemo::redo()
{
    if (m_readOnly || !m_history.canRedo())
        return;
    m_composition.text.clear();
    m_history.redo(std::bind_front(&ListMemo::replay, this));
    ensureCursorVisible();
}

// Puts one step of the history back by selecting its range and replacing it. That takes the
// ordinary way through replaceRange, which sees isReplaying() and does not record the step a
// second time. The position returned is the end of the text put in.
TextPos ListMemo::replay(TextPos from, TextPos to, QStringView text)
{
    m_anchor = from;
    m_cursor = to;
    replaceSelection(text);
    return m_cursor;
}

void ListMemo::insertPlainText(const QString &text)
{
    replaceSelection(text);
}

QString ListMemo::selectedText() const
{
    return store().textBetween(m_anchor, m_cursor);
}

void ListMemo::cut()
{
    if (m_readOnly || !hasSelection())
        return;
    // Copying comes first, as replaceSelection leaves no selection to copy from.
    copy();
    replaceSelection({});
}

void ListMemo::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(withNewlines(selectedText()));
}

void ListMemo::paste(QClipboard::Mode mode)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (m_readOnly || (mode == QClipboard::Selection && !clipboard->supportsSelection()))
        return;
    // Whatever its breaks, pasted text goes in line by line.
    const QMimeData *data = clipboard->mimeData(mode);
    if (data && data->hasText())
        replaceSelection(data->text());
}

void ListMemo::setCursorPosition(TextPos pos, bool keepAnchor)
{
    // The commit goes in at the old insertion point, so it must run before the move. It also
    // changes the text, and pos is therefore clamped only afterwards, against the list as it then
    // is.
    commitPreedit();
    moveCursor(store().clamp(pos), keepAnchor);
    m_desiredX = -1;
    ensureCursorVisible();
}

void ListMemo::select(TextPos anchor, TextPos cursor)
{
    commitPreedit();
    m_anchor = store().clamp(anchor);
    moveCursor(store().clamp(cursor), true);
    m_desiredX = -1;
    ensureCursorVisible();
}

void ListMemo::selectAll()
{
    commitPreedit();
    const int last = store().blockCount() - 1;
    m_anchor = {0, 0};
    // Unlike select(), this does not reveal the insertion point: the view stays on what the
    // operator was looking at instead of jumping to the end of the list.
    moveCursor({last, static_cast<int>(store().block(last).size())}, true);
}

// The one step shared by moves that do not change the text. pos is stored as given, so callers
// pass a position that is already inside the list. With keepAnchor the selection stretches from
// the old anchor; without it the selection collapses to pos. m_desiredX is left to the caller,
// because vertical moves need it kept.
void ListMemo::moveCursor(TextPos pos, bool keepAnchor)
{
    const bool selectionShown = hasSelection();
    m_cursor = pos;
    if (!keepAnchor)
        m_anchor = pos;
    if (selectionShown || hasSelection())
        viewport()->update();
    afterCursorMove();
}

void ListMemo::afterCursorMove()
{
    m_layout.compositionMoved(); // the text being composed goes where the insertion point is
    restartBlink();
    viewport()->update();
    if (hasFocus()) {
        // ImQueryInput includes the cursor rectangle, so the place told here is remembered.
        // updateInputMethodPlace then stays quiet until the rectangle differs from it.
        m_inputMethodPlace = inputMethodQuery(Qt::ImCursorRectangle).toRect();
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    }
    if (QAccessible::isActive()) {
        QAccessibleTextCursorEvent event(this, static_cast<int>(store().offsetOf(m_cursor)));
        QAccessible::updateAccessibility(&event);
    }
    // Any move but a page key's own ends a run of page keys.
    m_pageRowKept = false;
    emit cursorPositionChanged();
}

// Sets the bar's range, page and value from the layout, in rows and not in pixels. Its range ends
// at the row that maxTop gives, so the bar's lowest position is the last screen and not the last
// row.
void ListMemo::syncScrollBar()
{
    // Whatever is in view, and the last screen, is laid out anyway: their
    // rows are counted exactly, so the bar and the view agree wherever
    // they stand.
    const int height = viewport()->height();
    // No block has the number -1, so the first row's block is measured. After that a block is
    // measured once, however many of its rows are in view.
    int measured = -1;
    qreal y = Margin;
    for (Row r = m_top; y < height;) {
        if (r.block != measured)
            m_layout.measure(measured = r.block);
        y += m_layout.rowHeight(r);
        if (!m_layout.nextRow(r))
            break;
    }
    const Row end = m_layout.maxTop();
    for (int b = end.block; b < store().blockCount(); ++b)
        m_layout.measure(b);

    QScrollBar *bar = verticalScrollBar();
    // Setting the range or the value makes the scroll area call scrollContentsBy. Without the flag
    // that would work out m_top from a half-updated bar and move the view.
    m_syncingScrollBar = true;
    bar->setRange(0, m_layout.rowIndex(end));
    bar->setPageStep(m_layout.visibleRows());
    bar->setValue(m_layout.rowIndex(m_top));
    m_syncingScrollBar = false;
}

void ListMemo::scrollContentsBy(int, int)
{
    if (m_syncingScrollBar)
        return;
    // The distances passed in are ignored and the top row is read from the bar's value, since the
    // bar counts rows and these may differ in height. The result is held to maxTop in case the row
    // count was an estimate.
    m_top = std::min(m_layout.rowAtIndex(verticalScrollBar()->value()), m_layout.maxTop());
    // What came into view is counted now; the bar follows if it was off.
    syncScrollBar();
    viewport()->update();
    updateInputMethodPlace();
}

TextPos ListMemo::hit(QPoint point) const
{
    Row row = m_top;
    // A point above the box belongs to the row just above the view, so a selection dragged upwards
    // reaches one row further than what is shown.
    if (point.y() < 0) {
        m_layout.prevRow(row);
        return m_layout.posInRow(row, point.x());
    }
    qreal y = Margin;
    // Walks down from the top row until a row's lower edge lies below the point. With rows 20
    // high, a point 45 below the margin passes edges at 20 and 40 and falls in the third row. The
    // last row takes whatever lies below it, so a click under the text lands in it.
    for (;;) {
        const qreal h = m_layout.rowHeight(row);
        Row next = row;
        if (point.y() < y + h || !m_layout.nextRow(next))
            return m_layout.posInRow(row, point.x());
        y += h;
        row = next;
    }
}

QRect ListMemo::cursorRect() const
{
    const Row row = m_layout.rowOf(m_cursor);
    qreal y = Margin;
    // For a row above the view the heights in between are summed upwards, giving a negative y. For
    // one below, the walk ends once it leaves the viewport, so a far-off insertion point does not
    // lay out the rows between; the rectangle is then merely somewhere below the view.
    if (row < m_top) {
        Row r = row;
        while (r < m_top && m_layout.nextRow(r))
            y -= m_layout.rowHeight(r);
    } else {
        for (Row r = m_top; r < row && y < viewport()->height();) {
            y += m_layout.rowHeight(r);
            if (!m_layout.nextRow(r))
                break;
        }
    }
    const QTextLayout *layout = m_layout.layoutOf(row.block, row.segment);
    qreal x = Margin;
    if (layout->lineCount() > 0) {
        // The column is counted from the start of its segment before it is turned into a layout
        // position. While text is being composed, the caret stands inside that text, so the
        // caret's place within it is added.
        int local =
            m_layout.toLayout(row.block, row.segment, m_cursor.column - row.segment * Segment);
        if (!m_composition.text.isEmpty())
            local += m_composition.cursor;
        x += layout->lineAt(row.line).cursorToX(local);
    }
    return QRect(qRound(x), qRound(y), CaretWidth, qRound(m_layout.rowHeight(row)));
}

// Moves the view no further than needed. A row above the view becomes the top row, a row wholly in
// view changes nothing, and any other row is put at the bottom.
void ListMemo::ensureCursorVisible()
{
    const Row target = m_layout.rowOf(m_cursor);
    const int height = viewport()->height();
    if (target < m_top) {
        m_top = target;
    } else {
        bool inView = false;
        qreal y = Margin;
        for (Row r = m_top;;) {
            const qreal h = m_layout.rowHeight(r);
            if (r == target) {
                // A row taller than the viewport never fits whole. Counting it as in view when it
                // is already the top row keeps the view from being worked out again for it.
                inView = y + h <= height || r == m_top;
                break;
            }
            y += h;
            if (y >= height || !m_layout.nextRow(r))
                break;
        }
        if (!inView) {
            // The insertion point's row goes to the bottom of the view.
            Row top = target;
            // Rows are added above the target while they still fit. In a view 100 high with rows
            // of 20 and a margin between 1 and 20, the target and three rows above it take 80; a
            // fourth would make 100, which is more than the height less the margin.
            qreal used = m_layout.rowHeight(target);
            Row prev = target;
            while (m_layout.prevRow(prev)) {
                const qreal h = m_layout.rowHeight(prev);
                if (used + h > height - Margin)
                    break;
                used += h;
                top = prev;
            }
            m_top = top;
        }
    }
    syncScrollBar();
    viewport()->update();
    updateInputMethodPlace();
}

// -- Painting -------------------------------------------------------------------

void ListMemo::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const int height = viewport()->height();
    const auto [selFrom, selTo] = std::minmax(m_anchor, m_cursor);
    const bool caret = hasFocus() && m_caretOn && !m_readOnly;

    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));

    int block = m_top.block;
    int segment = m_top.segment;
    const QTextLayout *first = m_layout.layoutOf(block, segment);
    // Whole segments are drawn, though the view may start at a line inside one. The segment's
    // origin is moved up by that line's y, which puts the line at the margin and leaves those
    // above it outside the viewport.
    qreal y = Margin - (m_top.line < first->lineCount() ? first->lineAt(m_top.line).y() : 0);
    const QRectF clip(0, 0, viewport()->width(), height);
    while (y < height) {
        const QTextLayout *layout = m_layout.layoutOf(block, segment);
        const int start = segment * Segment;
        const int end = start + static_cast<int>(layout->text().size()) -
                        static_cast<int>(layout->preeditAreaText().size());
        QList<QTextLayout::FormatRange> selections;
        if (selFrom != selTo && TextPos{block, start} <= selTo && selFrom <= TextPos{block, end}) {
            // The selection is cut to this segment and counted from its start. Were a segment 1000
            // characters long, columns 900 to 1100 of an entry would be drawn as 100 characters
            // from 900 in the first segment and 100 characters from 0 in the second.
            const int a = selFrom.block < block ? start : std::max(start, selFrom.column);
            const int b = selTo.block > block ? end : std::min(end, selTo.column);
            if (b > a)
                selections.append({a - start, b - a, selected});
        }
        layout->draw(&painter, QPointF(Margin, y), selections, clip);
        // segmentOf names a single segment for a position, so an insertion point on the border
        // between two segments is not drawn in both.
        if (caret && block == m_cursor.block && segment == m_layout.segmentOf(m_cursor)) {
            int local = m_layout.toLayout(block, segment, m_cursor.column - start);
            if (!m_composition.text.isEmpty())
                local += m_composition.cursor;
            layout->drawCursor(&painter, QPointF(Margin, y), local, CaretWidth);
        }
        if (m_dropShown && block == m_dropPos.block && segment == m_layout.segmentOf(m_dropPos))
            layout->drawCursor(&painter, QPointF(Margin, y),
                               m_layout.toLayout(block, segment, m_dropPos.column - start),
                               CaretWidth);
        const int lines = layout->lineCount();
        // The next segment starts under this one's last line. A layout without lines still takes
        // the height of one line of the font.
        y += lines > 0 ? layout->lineAt(lines - 1).y() + layout->lineAt(lines - 1).height()
                       : fontMetrics().height();
        if (segment + 1 < m_layout.segments(block)) {
            ++segment;
        } else if (block + 1 < store().blockCount()) {
            ++block;
            segment = 0;
        } else {
            break;
        }
    }
}

void ListMemo::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout(true);
}

void ListMemo::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        relayout(true);
}

// -- The insertion point ----------------------------------------------------------

void ListMemo::restartBlink()
{
    // The caret is shown at once after a move or an edit, so it does not vanish while the operator
    // types. The flash time covers a whole cycle of on and off, hence the half. Where the platform
    // gives 0 or less for no blinking, the timer stays off and the caret stays on.
    m_caretOn = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0)
        m_blink.start(flash / 2, this);
    else
        m_blink.stop();
}

void ListMemo::timerEvent(QTimerEvent *event)
{
    // The timer marks the time in which a further press counts as a triple click. A QBasicTimer
    // goes on firing until it is stopped, so its first tick has to end it.
    if (event->timerId() == m_tripleClick.timerId()) {
        m_tripleClick.stop();
        return;
    }
    if (event->timerId() == m_autoScroll.timerId()) {
        const int distance = autoScrollDistance();
        if (distance < 0) {
            m_autoScroll.stop();
            return;
        }
        // One row on per tick, at the stock box's pace: a tenth of a second
        // near the edge, faster the further out.
        const int far = std::max(distance, 7);
        // The interval is set anew on each tick from the present distance. At 7 or less it is 4900
        // / 49 = 100 ms, at 20 it is 4900 / 400 = 12 ms, and beyond 70 the division gives 0, which
        // fires as soon as the event loop is free.
        m_autoScroll.start(4900 / (far * far), this);
        const int height = viewport()->height();
        Row top = m_top;
        // The half of the view the mouse is nearer to gives the direction. The step is made on a
        // copy, so m_top stays put at the first row and does not pass the last row the view may
        // start on.
        if (m_mousePoint.y() < height / 2 ? m_layout.prevRow(top)
                                          : (m_layout.nextRow(top) && top <= m_layout.maxTop()))
            m_top = top;
        syncScrollBar();
        if (m_dropShown) {
            m_dropPos = hit(m_mousePoint);
            viewport()->update();
        } else {
            // The selection follows to the edge of the view, which has
            // moved by the row already: revealing a row cut by the edge
            // would move it by two.
            extendMouseSelection({m_mousePoint.x(), std::clamp(m_mousePoint.y(), 0, height - 1)},
                                 false);
        }
        return;
    }
    if (event->timerId() == m_blink.timerId()) {
        m_caretOn = !m_caretOn;
        viewport()->update(cursorRect().adjusted(-1, 0, 1, 0));
        return;
    }
    QAbstractScrollArea::timerEvent(event);
}

void ListMemo::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
    viewport()->update();
}

void ListMemo::focusOutEvent(QFocusEvent *event)
{
    // A focus moved inside the window has had the composition committed by
    // Qt already; leaving the window has not, and the input method can no
    // longer reach this box.
    commitPreedit();
    QAbstractScrollArea::focusOutEvent(event);
    m_blink.stop();
    viewport()->update();
}

// -- Moving about -----------------------------------------------------------------

TextPos ListMemo::nextChar(TextPos pos) const
{
    const QStringView text = store().block(pos.block);
    if (pos.column < text.size()) {
        // A surrogate pair is stepped over as one, so the insertion point does not end up between
        // its halves. The break after an entry also counts as one step. At the end of the list the
        // position comes back unchanged, which leaves Delete with an empty range.
        ++pos.column;
        if (pos.column < text.size() && text[pos.column - 1].isHighSurrogate() &&
            text[pos.column].isLowSurrogate())
            ++pos.column;
        return pos;
    }
    if (pos.block + 1 < store().blockCount())
        return {pos.block + 1, 0};
    return pos;
}

TextPos ListMemo::prevChar(TextPos pos) const
{
    const QStringView text = store().block(pos.block);
    if (pos.column > 0) {
        --pos.column;
        if (pos.column > 0 && text[pos.column].isLowSurrogate() &&
            text[pos.column - 1].isHighSurrogate())
            --pos.column;
        return pos;
    }
    if (pos.block > 0)
        return {pos.block - 1, static_cast<int>(store().block(pos.block - 1).size())};
    return pos;
}

TextPos ListMemo::nextWord(TextPos pos) const
{
    const int segment = m_layout.segmentOf(pos);
    const QTextLayout *layout = m_layout.layoutOf(pos.block, segment);
    const int local = pos.column - segment * Segment;
    const int length = static_cast<int>(store().block(pos.block).size()) - segment * Segment;
    // At the end of the text in this segment there is no further word to find in its layout. A
    // step of one character then goes over into the next segment or the next entry.
    if (local >= std::min(length, Segment))
        return nextChar(pos);
    const int next = layout->nextCursorPosition(m_layout.toLayout(pos.block, segment, local),
                                                QTextLayout::SkipWords);
    // The lower limit of local + 1 makes the insertion point advance even when the layout offers
    // no later word position.
    return store().clamp({pos.block, segment * Segment + std::max(next, local + 1)});
}

TextPos ListMemo::prevWord(TextPos pos) const
{
    const int segment = m_layout.segmentOf(pos);
    const int local = pos.column - segment * Segment;
    // At the start of a segment's text the step back is one character, which at column 0 leads to
    // the end of the entry above.
    if (local <= 0)
        return prevChar(pos);
    const QTextLayout *layout = m_layout.layoutOf(pos.block, segment);
    const int prev = layout->previousCursorPosition(local, QTextLayout::SkipWords);
    return store().clamp({pos.block, segment * Segment + std::min(prev, local - 1)});
}

std::pair<TextPos, TextPos> ListMemo::wordAt(TextPos pos) const
{
    const int segment = m_layout.segmentOf(pos);
    const QString text = m_layout.layoutOf(pos.block, segment)->text();
    const int local = pos.column - segment * Segment;
    if (text.isEmpty())
        return {pos, pos};
    // Words as a stock text box finds them: "alpha-beta" is two.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(local);
    int begin = local;
    int end = local;
    // In "alpha-beta" a position at 6 is the start of a word, so only the end is looked for,
    // giving 6 to 10. At 10, a boundary but no start, the word before it is taken, again 6 to 10.
    // At 2, inside a word, the finder goes back to 0, is set to 2 again and goes on to 5.
    if (finder.isAtBoundary() && (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)) {
        end = std::max<int>(local, finder.toNextBoundary());
    } else if (finder.isAtBoundary()) {
        begin = std::max<int>(0, finder.toPreviousBoundary());
    } else {
        begin = std::max<int>(0, finder.toPreviousBoundary());
        finder.setPosition(local);
        end = std::max<int>(local, finder.toNextBoundary());
    }
    const int base = segment * Segment;
    return {store().clamp({pos.block, base + begin}), store().clamp({pos.block, base + end})};
}

TextPos ListMemo::verticalMove(int rows)
{
    // Below 0 means that no column is being held. The first vertical move takes the present x, and
    // further ones aim at that same x, so passing a short row does not pull the insertion point to
    // the left for good.
    if (m_desiredX < 0)
        m_desiredX = m_layout.xOf(m_cursor);
    Row row = m_layout.rowOf(m_cursor);
    for (int k = 0; k < std::abs(rows); ++k) {
        if (!(rows > 0 ? m_layout.nextRow(row) : m_layout.prevRow(row))) {
            // A page move that runs out of rows stays in the column.
            if (k > 0)
                return m_layout.posInRow(row, m_desiredX);
            // Past the first or last row: to the start or end of the text.
            if (rows < 0)
                return {0, 0};
            const int last = store().blockCount() - 1;
            return {last, static_cast<int>(store().block(last).size())};
        }
    }
    return m_layout.posInRow(row, m_desiredX);
}

TextPos ListMemo::pageMove(bool down)
{
    // As the stock box pages: the view moves by the rows it shows whole, and
    // the insertion point keeps its row on the screen, through a whole run of
    // page keys, even where the view could not move a full page. Where the
    // view cannot move at all, it goes to the first or the last row.
    ensureCursorVisible();
    if (m_desiredX < 0)
        m_desiredX = m_layout.xOf(m_cursor);
    Row row = m_layout.rowOf(m_cursor);
    int at = m_layout.rowIndex(row);
    // The row's distance from the top is taken at the first page key only. moveCursor clears
    // m_pageRowKept, and handleShortcut sets it again after a page move, so a later key in the run
    // reuses the distance.
    if (!m_pageRowKept)
        m_pageRow = at - m_layout.rowIndex(m_top);
    const int page = m_layout.visibleRows();
    int wanted = 0;
    if (down) {
        const int last = m_layout.rowIndex(m_layout.lastRow());
        // Say a page is 10 rows, the top row is 40 and the insertion point is on row 43, so that
        // m_pageRow is 3. With many rows below, the top goes to 50 and the insertion point to 53.
        // If maxTop is row 45, they go to 45 and 48. If fewer than 10 rows follow the top row, the
        // last row is wanted.
        if (last - m_layout.rowIndex(m_top) < page) {
            wanted = last;
        } else {
            Row top = m_top;
            for (int k = 0; k < page && m_layout.nextRow(top); ++k) {
            }
            m_top = std::min(top, m_layout.maxTop());
            wanted = m_layout.rowIndex(m_top) + m_pageRow;
        }
    } else if (m_top != Row{}) {
        Row top = m_top;
        for (int k = 0; k < page && m_layout.prevRow(top); ++k) {
        }
        m_top = top;
        wanted = m_layout.rowIndex(m_top) + m_pageRow;
    }
    // Row by row, so it stops at the first or the last row, in its column.
    while (at < wanted && m_layout.nextRow(row))
        ++at;
    while (at > wanted && m_layout.prevRow(row))
        --at;
    return m_layout.posInRow(row, m_desiredX);
}

// -- Keys, input methods, mouse -----------------------------------------------------

bool ListMemo::handleShortcut(QKeyEvent *e)
{
    struct Move
    {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        int what;
    };
    enum {
        CharRight,
        CharLeft,
        WordRight,
        WordLeft,
        Up,
        Down,
        Home,
        End,
        DocStart,
        DocEnd,
        PageUp,
        PageDown
    };
    // The table is searched in order and the first match wins. The keys for the start and end of a
    // line and of a block share one action, so Home and End go to the ends of the whole entry, not
    // of the wrapped row.
    static const Move moves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, CharRight},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, CharLeft},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, WordRight},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, WordLeft},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Up},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Down},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Home},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, End},
        {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock, Home},
        {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock, End},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, DocStart},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, DocEnd},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, PageUp},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, PageDown},
    };
    for (const Move &m : moves) {
        const bool moving = e->matches(m.move);
        const bool selecting = e->matches(m.select);
        if (!moving && !selecting)
            continue;
        TextPos to = m_cursor;
        bool vertical = false;
        switch (m.what) {
        case CharRight:
            // With a selection, a plain arrow key does not step: it drops the selection and goes
            // to its end on that side. With Shift the insertion point steps on and the anchor
            // stays.
            to = !selecting && hasSelection() ? std::max(m_cursor, m_anchor) : nextChar(m_cursor);
            break;
        case CharLeft:
            to = !selecting && hasSelection() ? std::min(m_cursor, m_anchor) : prevChar(m_cursor);
            break;
        case WordRight:
            to = nextWord(m_cursor);
            break;
        case WordLeft:
            to = prevWord(m_cursor);
            break;
        case Up:
            to = verticalMove(-1);
            vertical = true;
            break;
        case Down:
            to = verticalMove(1);
            vertical = true;
            break;
        case Home:
            to = {m_cursor.block, 0};
            break;
        case End:
            to = {m_cursor.block, static_cast<int>(store().block(m_cursor.block).size())};
            break;
        case DocStart:
            to = {0, 0};
            break;
        case DocEnd: {
            const int last = store().blockCount() - 1;
            to = {last, static_cast<int>(store().block(last).size())};
            break;
        }
        case PageUp:
        case PageDown:
            to = pageMove(m.what == PageDown);
            vertical = true;
            break;
        }
        const qreal keepX = m_desiredX;
        moveCursor(to, selecting);
        // A vertical move keeps the x it aimed at for the next one. Other moves forget it, and the
        // next Up or Down starts from where the insertion point then is.
        m_desiredX = vertical ? keepX : -1;
        ensureCursorVisible();
        // This has to follow moveCursor, which clears the flag by way of afterCursorMove.
        if (m.what == PageUp || m.what == PageDown)
            m_pageRowKept = true;
        if (selecting)
            publishSelection();
        return true;
    }
    if (e->matches(QKeySequence::SelectAll)) {
        selectAll();
        publishSelection();
        return true;
    }
    if (e->matches(QKeySequence::Undo)) {
        undo();
        return true;
    }
    if (e->matches(QKeySequence::Redo)) {
        redo();
        return true;
    }
    if (e->matches(QKeySequence::DeleteEndOfLine)) {
        if (m_readOnly)
            return false;
        // As a stock box does it: from the selection's anchor or the
        // insertion point to the end of the entry, never past its break.
        m_cursor = {m_cursor.block, static_cast<int>(store().block(m_cursor.block).size())};
        replaceSelection({});
        return true;
    }
    if (e->matches(QKeySequence::Copy)) {
        copy();
        return true;
    }
    if (e->matches(QKeySequence::Cut)) {
        cut();
        return true;
    }
    if (e->matches(QKeySequence::Paste)) {
        // Ctrl+Shift+Insert, one of Paste's keys on X, takes the X selection.
        const bool xSelection = e->key() == Qt::Key_Insert &&
                                e->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
        paste(xSelection ? QClipboard::Selection : QClipboard::Clipboard);
        return true;
    }
    if (e->matches(QKeySequence::DeleteStartOfWord) || e->matches(QKeySequence::DeleteEndOfWord)) {
        if (!hasSelection()) {
            const TextPos to =
                e->matches(QKeySequence::DeleteEndOfWord) ? nextWord(m_cursor) : prevWord(m_cursor);
            m_anchor = m_cursor;
            m_cursor = to;
        }
        replaceSelection({});
        return true;
    }
    return false;
}

void ListMemo::keyPressEvent(QKeyEvent *e)
{
    // Shortcuts are tried first, since keys for deleting a word or to the end of a line would
    // otherwise be taken below as a plain Backspace or Delete.
    if (handleShortcut(e))
        return;
    const int key = e->key();
    // Delete's keys include Ctrl+D on X.
    const bool forward = key == Qt::Key_Delete || e->matches(QKeySequence::Delete);
    if (key == Qt::Key_Backspace || forward) {
        if (m_readOnly) {
            e->ignore();
            return;
        }
        if (!hasSelection()) {
            // The character to delete is first selected and then replaced by nothing. nextChar and
            // prevChar treat a surrogate pair or a line break as one, so Backspace at the start of
            // an entry joins it to the one above.
            m_anchor = m_cursor;
            m_cursor = forward ? nextChar(m_cursor) : prevChar(m_cursor);
        }
        replaceSelection({});
        return;
    }
    // Every Enter, Shift+Enter too, makes a new line: there is no break
    // inside a line that the line rules would not know.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !m_readOnly &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        replaceSelection(u"\n");
        return;
    }
    const QString text = e->text();
    const bool printable = !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) {
        // The check sees one UTF-16 unit at a time, and half of a surrogate pair is not printable
        // by itself. Surrogates are therefore let through, or characters outside the basic plane
        // could not be typed.
        return c.isPrint() || c == u'\u3000' || c.isSurrogate();
    });
    if (printable && !m_readOnly && !(e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        replaceSelection(text);
        return;
    }
    e->ignore();
}

bool ListMemo::event(QEvent *e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        // Editing keys belong to the box while it has the focus, not to a
        // shortcut of the window.
        auto *key = static_cast<QKeyEvent *>(e);
        static const QKeySequence::StandardKey owned[] = {
            QKeySequence::Copy,
            QKeySequence::Cut,
            QKeySequence::Paste,
            QKeySequence::SelectAll,
            QKeySequence::Undo,
            QKeySequence::Redo,
            QKeySequence::Delete,
            QKeySequence::DeleteEndOfLine,
            QKeySequence::DeleteStartOfWord,
            QKeySequence::DeleteEndOfWord,
        };
        // Accepting a ShortcutOverride tells Qt to send the key as an ordinary press, and that
        // press then reaches keyPressEvent. Keys with neither an editing meaning nor plain text go
        // on to the base class, so the window's other shortcuts still work.
        const bool editing =
            std::any_of(std::begin(owned), std::end(owned),
                        [key](QKeySequence::StandardKey k) { return key->matches(k); }) ||
            key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
            key->key() == Qt::Key_Home || key->key() == Qt::Key_End || key->key() == Qt::Key_Left ||
            key->key() == Qt::Key_Right || key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
        const bool typing =
            !key->text().isEmpty() && key->text().front().isPrint() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (editing || typing) {
            e->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

void ListMemo::inputMethodEvent(QInputMethodEvent *e)
{
    if (m_readOnly) {
        e->ignore();
        return;
    }
    // The commit is handled before the new composition, because one event can carry both and the
    // composition belongs after the committed text.
    if (!e->commitString().isEmpty() || e->replacementLength() > 0) {
        if (e->replacementLength() > 0 || e->replacementStart() != 0) {
            // The input method replaces text around the insertion point in its line.
            const int length = static_cast<int>(store().block(m_cursor.block).size());
            // The start is counted from the insertion point and may be negative. At column 5, a
            // start of -2 with a length of 2 replaces columns 3 to 5. Both ends are held inside
            // the entry, so the input method does not reach over a line break.
            const int from = std::clamp(m_cursor.column + e->replacementStart(), 0, length);
            const int to = std::clamp(from + e->replacementLength(), 0, length);
            m_anchor = {m_cursor.block, from};
            m_cursor = {m_cursor.block, to};
        }
        // The old composition must be gone before the text goes in, or the layout made by that
        // edit would show it next to its committed form. commitPreedit also takes the emptied text
        // as the sign that the input method has done the commit.
        m_composition.text.clear();
        replaceSelection(e->commitString());
    }
    const QString preedit = e->preeditString();
    int cursorInPreedit = static_cast<int>(preedit.size());
    // Without a cursor attribute the caret stands at the end of the composed text. One that is
    // given is held inside that text, as cursorRect and paintEvent add it to a layout position
    // unchecked.
    for (const QInputMethodEvent::Attribute &a : e->attributes()) {
        if (a.type == QInputMethodEvent::Cursor)
            cursorInPreedit = std::clamp(a.start, 0, static_cast<int>(preedit.size()));
    }
    QList<QTextLayout::FormatRange> formats;
    for (const QInputMethodEvent::Attribute &a : e->attributes()) {
        if (a.type != QInputMethodEvent::TextFormat)
            continue;
        const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
        const int from = std::clamp(a.start, 0, static_cast<int>(preedit.size()));
        const int to = std::clamp(a.start + a.length, from, static_cast<int>(preedit.size()));
        if (format.isValid() && to > from)
            formats.append({from, to - from, format});
    }
    if (preedit != m_composition.text || cursorInPreedit != m_composition.cursor ||
        formats != m_composition.formats) {
        m_composition.text = preedit;
        m_composition.cursor = cursorInPreedit;
        m_composition.formats = formats;
        // The start of a composition replaces the selection, as typing does. The new composition
        // is already set here, so the edit lays it out at the place where the selection was.
        if (!m_composition.text.isEmpty() && hasSelection())
            replaceSelection({});
        m_layout.compositionMoved();
        ensureCursorVisible();
    }
    e->accept();
}

// Turns text being composed into text of the list. Call it before the insertion point moves or the
// document changes, because the text goes in where the insertion point stands. The input method is
// asked first, and its answer arrives as an event that empties m_composition.text.
void ListMemo::commitPreedit()
{
    if (m_composition.text.isEmpty())
        return;
    if (QGuiApplication::focusObject() == this)
        QGuiApplication::inputMethod()->commit();
    if (m_composition.text.isEmpty())
        return;
    // The input method could not commit: the box does, and the input
    // method starts afresh rather than compose on what is already in.
    const QString text = std::exchange(m_composition.text, QString());
    m_composition.cursor = 0;
    m_composition.formats.clear();
    m_layout.compositionMoved();
    replaceSelection(text);
    QGuiApplication::inputMethod()->reset();
}

void ListMemo::updateInputMethodPlace()
{
    if (!hasFocus())
        return;
    const QRect place = inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // This runs after scrolling and layout changes, many of which leave the rectangle where it
    // was. The input method is told only when it has moved.
    if (place == m_inputMethodPlace)
        return;
    m_inputMethodPlace = place;
    QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

QVariant ListMemo::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The input method is shown the entry with the insertion point as if it were the whole text.
    // Cursor and anchor positions are columns in that entry, to match the surrounding text. An
    // anchor in another entry has no column here, so the insertion point's own is given, which
    // reads as no selection.
    const QStringView text = store().block(m_cursor.block);
    switch (query) {
    case Qt::ImEnabled:
        return !m_readOnly;
    case Qt::ImCursorRectangle:
        // In the box's own coordinates, which start at its frame.
        return cursorRect().translated(viewport()->pos());
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return m_cursor.column;
    case Qt::ImAnchorPosition:
        return m_anchor.block == m_cursor.block ? m_anchor.column : m_cursor.column;
    case Qt::ImSurroundingText:
        return text.toString();
    case Qt::ImCurrentSelection:
        return withNewlines(selectedText());
    case Qt::ImTextBeforeCursor:
        return text.first(m_cursor.column).toString();
    case Qt::ImTextAfterCursor:
        return text.sliced(m_cursor.column).toString();
    case Qt::ImAbsolutePosition:
        return store().offsetOf(m_cursor);
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhMultiLine);
    case Qt::ImMaximumTextLength:
        return {};
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// The selection made by the mouse or the keys becomes the X selection, as
// in any X text box. Its text is made only when another program asks for
// it, from the list as it stood: selecting a million entries costs nothing.
void ListMemo::publishSelection() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!hasSelection() || !clipboard->supportsSelection())
        return;
    class Selection : public QMimeData
    {
    public:
        // The shared pointer keeps the table alive for as long as the X selection lasts. The two
        // positions are copies and belong to that table, so later edits or a change of document do
        // not shift what is pasted.
        Selection(std::shared_ptr<const LineTable> table, TextPos from, TextPos to)
            : m_table(std::move(table)), m_from(from), m_to(to)
        {
        }
        QStringList formats() const override { return {QStringLiteral("text/plain")}; }
        bool hasFormat(const QString &mime) const override
        {
            return mime == QLatin1String("text/plain");
        }

    protected:
        QVariant retrieveData(const QString &mime, QMetaType type) const override
        {
            if (mime != QLatin1String("text/plain"))
                return {};
            const LineStore store(m_table);
            QString text = store.textBetween(m_from, m_to);
            Q_UNUSED(type);
            return withNewlines(std::move(text));
        }

    private:
        std::shared_ptr<const LineTable> m_table;
        TextPos m_from;
        TextPos m_to;
    };
    const auto [from, to] = std::minmax(m_anchor, m_cursor);
    // The clipboard takes ownership of the object, so it is not deleted here.
    clipboard->setMimeData(new Selection(store().table(), from, to), QClipboard::Selection);
}

// The unit a mouse selection grows by around `pos`: a character, the word
// or the whole entry with its break.
std::pair<TextPos, TextPos> ListMemo::unitAt(TextPos pos) const
{
    switch (m_unit) {
    case Unit::Word:
        return wordAt(pos);
    case Unit::Entry:
        // One step on from the end of the entry is the start of the next, which takes the break
        // into the selection. On the last entry there is no next one and the unit ends with its
        // text.
        return {TextPos{pos.block, 0},
                nextChar({pos.block, static_cast<int>(store().block(pos.block).size())})};
    case Unit::Char:
        break;
    }
    return {pos, pos};
}

void ListMemo::extendMouseSelection(QPoint point, bool reveal)
{
    const TextPos at = hit(point);
    if (m_unit == Unit::Char) {
        moveCursor(at, true);
    } else {
        const auto [from, to] = unitAt(at);
        // The unit first clicked stays selected whichever way the mouse goes. With a word at
        // columns 6 to 10, dragging left onto one at 0 to 5 puts the anchor at 10 and the
        // insertion point at 0. Dragging right keeps the anchor at 6, and the insertion point does
        // not come back before 10.
        if (from < m_unitFrom) {
            m_anchor = m_unitTo;
            moveCursor(from, true);
        } else {
            m_anchor = m_unitFrom;
            moveCursor(std::max(to, m_unitTo), true);
        }
    }
    m_desiredX = -1;
    if (reveal)
        ensureCursorVisible();
}

void ListMemo::mousePressEvent(QMouseEvent *e)
{
    // The commit changes the text and its layout, so it comes before the point is turned into a
    // position.
    commitPreedit();
    if (e->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(e);
        return;
    }
    const QPoint point = e->position().toPoint();
    m_mousePoint = point;
    const TextPos at = hit(point);
    // Qt reports the third press of a triple click as an ordinary press. It counts as one while
    // the timer started by the double click runs and if the mouse has hardly moved since; then the
    // whole entry is selected and further dragging grows by entries.
    if (m_tripleClick.isActive() &&
        (point - m_tripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        m_tripleClick.stop();
        m_unit = Unit::Entry;
        std::tie(m_unitFrom, m_unitTo) = unitAt(at);
        m_anchor = m_unitFrom;
        moveCursor(m_unitTo, true);
        m_dragging = true;
        return;
    }
    m_unit = Unit::Char;
    const auto [selFrom, selTo] = std::minmax(m_anchor, m_cursor);
    if (!(e->modifiers() & Qt::ShiftModifier) && hasSelection() && !m_readOnly && selFrom <= at &&
        at < selTo) {
        // A press on the selection may start dragging it away.
        m_dragPending = true;
        m_dragStart = point;
        return;
    }
    m_dragging = true;
    moveCursor(at, e->modifiers() & Qt::ShiftModifier);
    m_desiredX = -1;
    ensureCursorVisible();
}

int ListMemo::autoScrollDistance() const
{
    // A selection scrolls once held outside the box; a drag, as in the stock
    // box, once held near its edge, so that a drop can reach what is out of
    // view.
    const int height = viewport()->height();
    const int margin = m_dropShown ? std::min(height / 3, 20) : 0;
    const int y = m_mousePoint.y();
    // The result is 0 or more where scrolling is due and negative elsewhere. In a box 300 high a
    // selection scrolls from y = -1 upwards and from y = 300 downwards. A drag with its margin of
    // 20 scrolls from 19 and from 280. The limit of a third of the height leaves a quiet zone in
    // the middle of a low box.
    return std::max(margin - 1 - y, y - (height - margin));
}

void ListMemo::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint point = e->position().toPoint();
    m_mousePoint = point;
    if (m_dragPending && (e->buttons() & Qt::LeftButton)) {
        if ((point - m_dragStart).manhattanLength() >= QApplication::startDragDistance()) {
            m_dragPending = false;
            startDrag();
        }
        return;
    }
    if (!m_dragging || !(e->buttons() & Qt::LeftButton))
        return;
    // Held above or below the box, the selection goes on by itself.
    const bool outside = autoScrollDistance() >= 0;
    // The timer is started only when it is not running, because each start counts from zero and
    // steady mouse movement would keep it from firing. While the mouse is outside, the timer's
    // ticks extend the selection instead of this method.
    if (outside && !m_autoScroll.isActive())
        m_autoScroll.start(100, this);
    else if (!outside)
        m_autoScroll.stop();
    if (!outside)
        extendMouseSelection(point);
}

void ListMemo::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::MiddleButton && !m_readOnly) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard->supportsSelection())
            return;
        const QMimeData *data = clipboard->mimeData(QClipboard::Selection);
        if (!data || !data->hasText())
            return;
        // The text is copied out before the insertion point moves and the list is edited, since
        // the data belongs to the clipboard and may be replaced.
        const QString text = data->text();
        moveCursor(hit(e->position().toPoint()), false);
        replaceSelection(text);
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    m_autoScroll.stop();
    if (m_dragPending) {
        // A click on the selection, not a drag: the insertion point goes there.
        m_dragPending = false;
        moveCursor(hit(e->position().toPoint()), false);
        m_desiredX = -1;
        ensureCursorVisible();
        return;
    }
    if (m_dragging) {
        m_dragging = false;
        publishSelection();
    }
}

void ListMemo::mouseDoubleClickEvent(QMouseEvent *e)
{
    commitPreedit();
    if (e->button() != Qt::LeftButton)
        return;
    m_dragPending = false;
    m_unit = Unit::Word;
    std::tie(m_unitFrom, m_unitTo) = unitAt(hit(e->position().toPoint()));
    // The word's end becomes the insertion point and its start the anchor. m_dragging is set so
    // that holding the button down and moving on extends the selection by whole words.
    m_anchor = m_unitFrom;
    moveCursor(m_unitTo, true);
    m_dragging = true;
    m_tripleClickPoint = e->position().toPoint();
    m_tripleClick.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
}

// -- Drag and drop --------------------------------------------------------------------

void ListMemo::startDrag()
{
    auto *data = new QMimeData;
    data->setText(withNewlines(selectedText()));
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    // exec() returns only when the drag is over, and a drop on this box runs dropEvent meanwhile.
    // The flag is therefore cleared before the call and read after it.
    m_droppedInside = false;
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // Moved to another box or program: the entry leaves this one. Moved
    // within the box, the drop has done the move already.
    if (action == Qt::MoveAction && !m_droppedInside && drag->target() != this &&
        drag->target() != viewport())
        replaceSelection({});
}

void ListMemo::moveSelectionTo(TextPos pos)
{
    // Copies, not references to the marks, which move below.
    const auto [from, to] = std::minmax({m_anchor, m_cursor});
    const QString text = withNewlines(selectedText());
    const qint64 length = store().offsetOf(to) - store().offsetOf(from);
    if (pos > to) {
        // Put in first, so the selection's place still holds.
        const qint64 start = store().offsetOf(pos) - length;
        m_anchor = m_cursor = pos;
        replaceSelection(text);
        const qint64 end = store().offsetOf(m_cursor) - length;
        // The call stands between the two replacements, because it joins the step just recorded
        // with the one that follows.
        m_history.joinWithNext();
        m_anchor = from;
        m_cursor = to;
        replaceSelection({});
        select(store().posAt(start), store().posAt(end));
    } else {
        m_anchor = from;
        m_cursor = to;
        replaceSelection({});
        m_history.joinWithNext();
        m_anchor = m_cursor = pos;
        replaceSelection(text);
        select(pos, m_cursor);
    }
}

void ListMemo::dragEnterEvent(QDragEnterEvent *e)
{
    if (m_readOnly || !e->mimeData()->hasText()) {
        e->ignore();
        return;
    }
    // The box takes the drag even when it comes in over its own selection,
    // where nothing can be dropped: a refused entry would refuse every point
    // of the box until the drag left it and came back.
    dragMoveEvent(e);
    e->acceptProposedAction();
}

void ListMemo::dragMoveEvent(QDragMoveEvent *e)
{
    if (m_readOnly || !e->mimeData()->hasText()) {
        e->ignore();
        return;
    }
    m_mousePoint = e->position().toPoint();
    m_dropPos = hit(m_mousePoint);
    // This is set before autoScrollDistance is asked, which uses the margin inside the box's edges
    // only while a drop position is shown.
    m_dropShown = true;
    viewport()->update();
    if (autoScrollDistance() < 0)
        m_autoScroll.stop();
    else if (!m_autoScroll.isActive())
        m_autoScroll.start(100, this);
    const auto [from, to] = std::minmax(m_anchor, m_cursor);
    const bool own = e->source() == this || e->source() == viewport();
    if (own && from < m_dropPos && m_dropPos < to) {
        e->ignore(); // nowhere to move the selection to inside itself
        return;
    }
    e->acceptProposedAction();
}

void ListMemo::dragLeaveEvent(QDragLeaveEvent *)
{
    m_autoScroll.stop();
    m_dropShown = false;
    viewport()->update();
}

void ListMemo::dropEvent(QDropEvent *e)
{
    m_autoScroll.stop();
    m_dropShown = false;
    viewport()->update();
    if (m_readOnly || !e->mimeData()->hasText()) {
        e->ignore();
        return;
    }
    const TextPos at = hit(e->position().toPoint());
    const bool own = e->source() == this || e->source() == viewport();
    const auto [from, to] = std::minmax(m_anchor, m_cursor);
    if (own && from < at && at < to) {
        e->ignore();
        return;
    }
    if (own && e->dropAction() == Qt::MoveAction) {
        if (hasSelection()) {
            // startDrag is still waiting in exec() when this runs. The flag tells it that the text
            // has been moved already, or it would delete the selection again, which by then is the
            // text in its new place.
            m_droppedInside = true;
            moveSelectionTo(at);
        }
    } else {
        moveCursor(at, false);
        // The start is kept so that the dropped text is selected afterwards; replaceSelection
        // leaves both marks at its end.
        const TextPos start = at;
        replaceSelection(e->mimeData()->text());
        select(start, m_cursor);
    }
    setFocus(Qt::MouseFocusReason);
    e->acceptProposedAction();
}

// Builds the menu for the box's present state: what is enabled is settled here and does not follow
// later changes, so a new menu is made for each showing. The menu is a child of the box, and a
// caller that wants it gone sooner deletes it.
QMenu *ListMemo::createStandardContextMenu()
{
    // The stock boxes' menu, word for word, so that the window's boxes all
    // offer the same: shortcuts shown unless the application hides them.
    const auto withKey = [](const QString &text, QKeySequence::StandardKey key) {
        if (QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus))
            return text;
        return text + u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
    };
    auto *menu = new QMenu(this);
    const bool editable = !m_readOnly;
    if (editable) {
        menu->addAction(withKey(QStringLiteral("撤消(&U)"), QKeySequence::Undo), this, &ListMemo::undo)
            ->setEnabled(isUndoAvailable());
        menu->addAction(withKey(QStringLiteral("重做(&R)"), QKeySequence::Redo), this, &ListMemo::redo)
            ->setEnabled(isRedoAvailable());
        menu->addSeparator();
        menu->addAction(withKey(QStringLiteral("剪切(&T)"), QKeySequence::Cut), this, &ListMemo::cut)
            ->setEnabled(hasSelection());
    }
    menu->addAction(withKey(QStringLiteral("复制(&C)"), QKeySequence::Copy), this, &ListMemo::copy)
        ->setEnabled(hasSelection());
    if (editable) {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        // Paste is called through a lambda so that its default mode applies, as a pointer to the
        // method would not carry the default argument.
        menu->addAction(withKey(QStringLiteral("粘贴(&P)"), QKeySequence::Paste), this,
                        [this] { paste(); })
            ->setEnabled(data && data->hasText());
        menu->addAction(QStringLiteral("删除"), this, [this] { replaceSelection({}); })
            ->setEnabled(hasSelection());
    }
    menu->addSeparator();
    menu->addAction(withKey(QStringLiteral("全选"), QKeySequence::SelectAll), this,
                    &ListMemo::selectAll)
        ->setEnabled(!store().isEmpty());
    return menu;
}

void ListMemo::contextMenuEvent(QContextMenuEvent *e)
{
    // exec() returns once the menu has closed, and the pointer then deletes it. Without this a
    // menu would stay behind as the box's child after each right click.
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    menu->exec(e->globalPos());
}

} // namespace plat
