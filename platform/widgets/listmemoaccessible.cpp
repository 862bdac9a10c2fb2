/*
 * Answers an accessibility client's questions about a ListMemo and carries out its edits,
 * translating between the client's flat offsets and the box's block and column positions. pos()
 * and offset() do that through the line store. No text or position is kept here, so an answer
 * reflects the box at the time of the call. The factory function at the end creates the object,
 * and interface_cast() then hands out its reading and editing sides.
 */
#include "platform/widgets/listmemoaccessible.h"

#include "platform/widgets/listmemo.h"

#include <QAccessibleWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace plat {

namespace {

constexpr int Margin = ListMemoLayout::Margin;

} // namespace

// What a screen reader or another accessibility client reads and edits: the
// box's text as it stands, with CR LF breaks, its insertion point and its
// selection. Offsets count in that text.
class ListMemoAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface
{
public:
    explicit ListMemoAccessible(ListMemo *memo) : QAccessibleWidget(memo, QAccessible::EditableText)
    {
    }

    ListMemo *memo() const { return static_cast<ListMemo *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        // The three editing methods make no read-only test of their own and rely on this one. On a
        // read-only box the request falls through to the base class.
        if (type == QAccessible::EditableTextInterface && !memo()->isReadOnly())
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiLine = true;
        s.editable = !memo()->isReadOnly();
        s.readOnly = memo()->isReadOnly();
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return memo()->text();
        return QAccessibleWidget::text(t);
    }

    // Text interface.
    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        // The box has at most one selection, so 0 is the only valid index. For any other index, or
        // with nothing selected, both ends stay 0.
        if (index != 0 || !memo()->hasSelection())
            return;
        const auto [a, b] = ordered();
        *start = offset(a);
        *end = offset(b);
    }
    int selectionCount() const override { return memo()->hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            memo()->setCursorPosition(memo()->cursorPosition());
    }
    void setSelection(int index, int start, int end) override
    {
        if (index != 0)
            return;
        memo()->select(pos(start), pos(end));
    }
    int cursorPosition() const override { return offset(memo()->cursorPosition()); }
    void setCursorPosition(int position) override { memo()->setCursorPosition(pos(position)); }
    QString text(int start, int end) const override
    {
        return memo()->store().textRange(start, end);
    }
    int characterCount() const override { return static_cast<int>(memo()->store().length()); }
    QRect characterRect(int offset) const override
    {
        ListMemo *m = memo();
        const TextPos p = pos(offset);
        const ListMemo::Row row = m->m_layout.rowOf(p);
        // A row above the top one is not on screen and gets an empty rectangle. The walk below
        // only goes down and would never meet it.
        if (row < m->m_top)
            return {};
        const TextPos next = m->nextChar(p);
        const qreal x0 = m->m_layout.xOf(p);
        // The last position of a line has no next character on the same line to measure to, so the
        // break is given an average character's width.
        const qreal x1 = next.block == p.block ? m->m_layout.xOf(next)
                                               : x0 + m->fontMetrics().averageCharWidth();
        // Found by walking down from the top row: only rows in view have a place.
        ListMemo::Row r = m->m_top;
        // With rows 16 high, the third row below the top one starts at 1 + 3 * 16 = 49. The walk
        // gives up once y passes the viewport's bottom, so its length depends on the view's height
        // and not on the size of the list.
        qreal y = Margin;
        while (r < row) {
            y += m->m_layout.rowHeight(r);
            if (y > m->viewport()->height() || !m->m_layout.nextRow(r))
                return {};
        }
        // In right-to-left text the next position lies to the left, hence the smaller x and the
        // unsigned difference. The width is at least 1, so a character without width still has a
        // place.
        const QRect local(
            QPoint(Margin + qRound(std::min(x0, x1)), qRound(y)),
            QSize(std::max(1, qRound(std::abs(x1 - x0))), qRound(m->m_layout.rowHeight(row))));
        return QRect(m->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return offset(memo()->hit(memo()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int start, int end) override
    {
        memo()->select(pos(start), pos(end));
        memo()->ensureCursorVisible();
    }
    // The text has no formatting to report: one run covers it from 0 to its end, with an empty
    // attribute string, whatever offset is asked about.
    QString attributes(int offset, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        Q_UNUSED(offset);
        return {};
    }

    // Editable text interface: the same edits as typing, so the draw's copy
    // of the list follows them too.
    void deleteText(int start, int end) override { replaceText(start, end, QString()); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString &text) override
    {
        // The range is selected first so that the insertion replaces it. insertText() comes here
        // with an empty range, deleteText() with an empty text.
        memo()->select(pos(start), pos(end));
        memo()->insertPlainText(text);
    }

private:
    TextPos pos(int offset) const { return memo()->store().posAt(offset); }
    int offset(TextPos p) const { return static_cast<int>(memo()->store().offsetOf(p)); }
    std::pair<TextPos, TextPos> ordered() const
    {
        // std::minmax gives a pair of references; the declared return type copies both positions
        // before the statement ends.
        return std::minmax(memo()->anchorPosition(), memo()->cursorPosition());
    }
};

QAccessibleInterface *accessibleListMemo(const QString &className, QObject *object)
{
    // Qt tries a factory with the object's class name and then those of its base classes, so a
    // subclass of ListMemo matches here too. The name match is what makes the cast below valid.
    if (className == QLatin1String(ListMemo::staticMetaObject.className()) && object &&
        object->isWidgetType())
        return new ListMemoAccessible(static_cast<ListMemo *>(object));
    return nullptr;
}

} // namespace plat
