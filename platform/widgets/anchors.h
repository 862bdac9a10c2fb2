#pragma once

#include <QFlags>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

namespace plat {

enum class Anchor { Left = 1, Top = 2, Right = 4, Bottom = 8 };
Q_DECLARE_FLAGS(Anchors, Anchor)
Q_DECLARE_OPERATORS_FOR_FLAGS(Anchors)

enum class Dock { Top, Bottom, Left, Right };

// Places the children of one parent from their design rectangles, as the
// parent is resized. A control keeps its distance to each anchored edge; an
// axis with neither edge anchored keeps the control's centre at the same
// proportion of the parent. Docked controls fill an edge of the parent: top
// and bottom docks first, then left and right ones take what is left.
class AnchorLayout : public QObject
{
    Q_OBJECT

public:
    AnchorLayout(QWidget *parent, QSize designSize);

    void add(QWidget *control, QRect design, Anchors anchors = {Anchor::Left, Anchor::Top});
    void dock(QWidget *control, Dock edge, int size);

    // Where `design` goes, for a parent resized from its design size to `now`.
    static QRect place(QRect design, Anchors anchors, QSize designSize, QSize now);

    void apply();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Item
    {
        QWidget *control;
        QRect design;
        Anchors anchors;
    };
    struct Docked
    {
        QWidget *control;
        Dock edge;
        int size;
    };

    QWidget *m_parent;
    QSize m_design;
    QList<Item> m_items;
    QList<Docked> m_docked;
};

} // namespace plat
