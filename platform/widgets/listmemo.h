#pragma once

#include "platform/core/lines/linebox.h"
#include "platform/core/lines/linedocument.h"
#include "platform/core/lines/linestore.h"
#include "platform/widgets/listmemohistory.h"
#include "platform/widgets/listmemolayout.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QClipboard>

#include <memory>
#include <utility>

class QMenu;

namespace plat {

// An editable multi-line box for lists of any length: a million entries load
// in a fraction of a second and an edit costs the same as at ten. It shows a
// LineDocument, as a text editor shows its document, and follows every
// change the program makes to it; only the lines in view are laid out and painted,
// wrapped at the box's width. It edits as a plain text box does: typing and
// input methods, selection by mouse and keys, cut, copy and paste, and a
// vertical scroll bar that moves by lines. Tab leaves the box, as in a form.
// Undo takes back only the operator's own edits: every change the program
// makes (a draw's removal, an import, clearing) forgets them, so an undo can
// never bring back a winner the draw removed. Those changes leave a name the
// operator is composing with an input method as it is: it is not part of the
// list until the operator chooses it, and it moves with its line.
//
// A line longer than a few thousand characters is laid out in pieces, so a
// file without line breaks is shown at once; such a line wraps a little
// early where one piece ends.
class ListMemo : public QAbstractScrollArea, public LineBox
{
    Q_OBJECT

public:
    explicit ListMemo(QWidget *parent = nullptr);
    ~ListMemo() override;

    // The list shown, and edited by the operator; the program's own changes
    // (a draw's removal, an import, a restore) go to it directly. The box
    // has a list of its own until it is given one; it does not own one it is
    // given, and goes back to its own if that list goes.
    void setDocument(LineDocument *document);
    LineDocument *document() const { return m_doc; }

    // The line list of the document shown.
    int count() const override { return store().count(); }
    QString line(int index) const override { return store().line(index); }
    void append(const QString &line) override { m_doc->append(line); }
    void deleteLine(int index) override { m_doc->deleteLine(index); }
    QString text() const override { return store().text(); }
    void setText(const QString &text) override { m_doc->setText(text); }
    void setLines(std::shared_ptr<const LineTable> lines) { m_doc->setLines(std::move(lines)); }
    void removeEqual(const QString &line) override { m_doc->removeEqual(line); }

    // The whole text is empty; cheaper than asking for the text.
    bool isEmpty() const { return store().isEmpty(); }
    const LineStore &store() const { return m_doc->store(); }

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    // The insertion point, and the other end of the selection.
    TextPos cursorPosition() const { return m_cursor; }
    TextPos anchorPosition() const { return m_anchor; }
    bool hasSelection() const { return m_cursor != m_anchor; }
    void setCursorPosition(TextPos pos, bool keepAnchor = false);
    void select(TextPos anchor, TextPos cursor);
    void selectAll();
    // The selected text, with CR LF breaks.
    QString selectedText() const;
    // Puts `text` in place of the selection, as typing or a paste does;
    // its CR, LF and CR LF become line breaks.
    void insertPlainText(const QString &text);
    void cut();
    void copy() const;
    void paste(QClipboard::Mode mode = QClipboard::Clipboard);

    // The operator's own edits, taken back and done again. Each step holds
    // only the text its edit took out and put in.
    void undo();
    void redo();
    bool isUndoAvailable() const { return m_history.canUndo(); }
    bool isRedoAvailable() const { return m_history.canRedo(); }

    // The insertion point's rectangle in the viewport.
    QRect cursorRect() const;
    // The block shown at the top of the view.
    int firstVisibleBlock() const { return m_top.block; }
    void ensureCursorVisible();
    // The menu a right click opens, as the stock boxes have it; the caller
    // owns it.
    QMenu *createStandardContextMenu();

signals:
    void textChanged();
    void cursorPositionChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    friend class ListMemoAccessible;

    using Row = ListMemoLayout::Row;

    TextPos hit(QPoint point) const;
    TextPos nextChar(TextPos pos) const;
    TextPos prevChar(TextPos pos) const;
    TextPos nextWord(TextPos pos) const;
    TextPos prevWord(TextPos pos) const;
    std::pair<TextPos, TextPos> wordAt(TextPos pos) const;
    TextPos verticalMove(int rows);
    TextPos pageMove(bool down);

    // Every change of the document ends here: the view and the signals.
    void afterEdit();
    // A change the box did not make itself (the program's, or another
    // view's): the insertion point, the selection, a name being composed and
    // the view stay on the entries they were on, and the operator's undo
    // history goes, so that an undo can never bring back what the program
    // took out.
    void followChange(const LineChange &change);
    void showDocument(LineDocument *document);
    void followReplaced(const LineChange &change);
    void followAppended(const LineChange &change);
    void followLineDeleted(const LineChange &change);
    void followEqualRemoved(const LineChange &change);
    void followReset(const LineChange &change);
    void replaceSelection(QStringView text);
    void moveCursor(TextPos pos, bool keepAnchor);
    void afterCursorMove();
    void syncScrollBar();
    void relayout(bool widthOrFont);
    void restartBlink();
    bool handleShortcut(QKeyEvent *event);
    // Ends a composition where it was typed, before the operator moves the
    // insertion point elsewhere or the box stops taking input.
    void commitPreedit();
    // Tells the input method where the insertion point now is on screen, if
    // that changed, so its candidate window stays by the caret.
    void updateInputMethodPlace();

    // Puts a step of the history back, as the operator's edit did.
    TextPos replay(TextPos from, TextPos to, QStringView text);
    void replaceRange(TextPos from, TextPos to, QStringView text);
    // Mouse selection by words or whole entries, and its scrolling on.
    enum class Unit { Char, Word, Entry };
    std::pair<TextPos, TextPos> unitAt(TextPos pos) const;
    void extendMouseSelection(QPoint point, bool reveal = true);
    // How far the pointer is past the line where the view scrolls by itself;
    // negative inside it.
    int autoScrollDistance() const;
    void publishSelection() const;
    void startDrag();
    void moveSelectionTo(TextPos pos);

    LineDocument m_ownDocument;
    LineDocument *m_doc = &m_ownDocument;
    QMetaObject::Connection m_docChanged;
    QMetaObject::Connection m_docDestroyed;
    // The box's own edit is being made: it follows it itself.
    bool m_editing = false;
    bool m_readOnly = false;
    TextPos m_cursor;
    TextPos m_anchor;
    Row m_top;
    // The insertion point's row on the screen, kept through a run of page keys.
    int m_pageRow = 0;
    bool m_pageRowKept = false;
    qreal m_desiredX = -1;
    bool m_dragging = false;
    bool m_syncingScrollBar = false;
    bool m_caretOn = true;
    QBasicTimer m_blink;
    Composition m_composition;
    ListMemoHistory m_history;
    Unit m_unit = Unit::Char;
    TextPos m_unitFrom;
    TextPos m_unitTo;
    QBasicTimer m_tripleClick;
    QPoint m_tripleClickPoint;
    QBasicTimer m_autoScroll;
    QPoint m_mousePoint; // of a held press, or of a drag over the box
    bool m_dragPending = false;
    QPoint m_dragStart;
    bool m_droppedInside = false;
    TextPos m_dropPos;
    bool m_dropShown = false;
    QRect m_inputMethodPlace;
    ListMemoLayout m_layout{*this, m_ownDocument.store(), m_cursor, m_composition};
};

} // namespace plat
