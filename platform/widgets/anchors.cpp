/*
 * Works out each control's geometry afresh from its design rectangle or dock size, never from
 * where it currently sits, so rounding cannot build up over many resizes. add() and dock() record
 * controls, and a parent resize seen by eventFilter() runs apply(), which sets anchored controls
 * first, then docked ones. The lists keep plain pointers, so a listed control must stay alive
 * while the parent can still resize.
 */
#include "platform/widgets/anchors.h"

#include <QEvent>
#include <QWidget>

namespace plat {

AnchorLayout::AnchorLayout(QWidget *parent, QSize designSize)
    : QObject(parent), m_parent(parent), m_design(designSize)
{
    parent->installEventFilter(this);
}

void AnchorLayout::add(QWidget *control, QRect design, Anchors anchors)
{
    m_items.append({control, design, anchors});
    control->setGeometry(place(design, anchors, m_design, m_parent->size()));
}

// Lays everything out again because a new top or bottom dock also shortens the left and right
// ones.
void AnchorLayout::dock(QWidget *control, Dock edge, int size)
{
    m_docked.append({control, edge, size});
    apply();
}

namespace {
// One axis: position and length of a control for a parent length change.
std::pair<int, int> axis(int pos, int len, bool near, bool far, int designParent, int parent)
{
    // With a design parent of 400 now 500 wide, a control at 300, 80 wide, moves to 400 if
    // anchored right only, and grows to 180 if anchored at both edges.
    const int delta = parent - designParent;
    if (near && far)
        return {pos, len + delta};
    if (far)
        return {pos + delta, len};
    if (near)
        return {pos, len};
    // Keeps the division below from a zero design size.
    if (designParent <= 0)
        return {pos, len};
    // Neither edge: the centre keeps its proportional place.
    const double centre = (pos + len / 2.0) * parent / designParent;
    return {static_cast<int>(centre - len / 2.0), len};
}
} // namespace

QRect AnchorLayout::place(QRect design, Anchors anchors, QSize designSize, QSize now)
{
    const auto [x, w] = axis(design.x(), design.width(), anchors.testFlag(Anchor::Left),
                             anchors.testFlag(Anchor::Right), designSize.width(), now.width());
    const auto [y, h] = axis(design.y(), design.height(), anchors.testFlag(Anchor::Top),
                             anchors.testFlag(Anchor::Bottom), designSize.height(), now.height());
    // A control stretched between both edges can come out negative in a small parent.
    return {x, y, std::max(0, w), std::max(0, h)};
}

void AnchorLayout::apply()
{
    const QSize now = m_parent->size();
    for (const Item &item : std::as_const(m_items))
        item.control->setGeometry(place(item.design, item.anchors, m_design, now));

    // Each dock cuts its strip off this rectangle, so among docks of one edge the first added lies
    // outermost.
    QRect free(QPoint(0, 0), now);
    for (const bool vertical : {true, false}) {
        for (const Docked &d : std::as_const(m_docked)) {
            const bool isVertical = d.edge == Dock::Top || d.edge == Dock::Bottom;
            if (isVertical != vertical)
                continue;
            QRect r;
            switch (d.edge) {
            case Dock::Top:
                r = QRect(free.left(), free.top(), free.width(), d.size);
                free.setTop(free.top() + d.size);
                break;
            case Dock::Bottom:
                // QRect's bottom() is top + height - 1: for height 100 and size 20 the strip
                // starts at 80 and the free area then ends at 79.
                r = QRect(free.left(), free.bottom() + 1 - d.size, free.width(), d.size);
                free.setBottom(free.bottom() - d.size);
                break;
            case Dock::Left:
                r = QRect(free.left(), free.top(), d.size, free.height());
                free.setLeft(free.left() + d.size);
                break;
            case Dock::Right:
                r = QRect(free.right() + 1 - d.size, free.top(), d.size, free.height());
                free.setRight(free.right() - d.size);
                break;
            }
            d.control->setGeometry(r);
        }
    }
}

bool AnchorLayout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_parent && event->type() == QEvent::Resize)
        apply();
    return QObject::eventFilter(watched, event);
}

} // namespace plat
