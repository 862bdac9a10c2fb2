#pragma once

#include <QAccessible>
#include <QString>

class QObject;

namespace plat {

// The accessibility interface of a ListMemo, for QAccessible::installFactory;
// none for any other object.
QAccessibleInterface *accessibleListMemo(const QString &className, QObject *object);

// Tells an accessibility client, if one listens, what an edit of `box` at
// text offset `position` took out and put in. The texts are asked for only
// then.
template <typename Removed, typename Inserted>
void tellAccessibility(QObject *box, qint64 position, Removed removed, Inserted inserted)
{
    if (!QAccessible::isActive())
        return;
    const QString out = removed();
    const QString in = inserted();
    const int at = static_cast<int>(position);
    if (out.isEmpty() && in.isEmpty())
        return;
    if (out.isEmpty()) {
        QAccessibleTextInsertEvent event(box, at, in);
        QAccessible::updateAccessibility(&event);
    } else if (in.isEmpty()) {
        QAccessibleTextRemoveEvent event(box, at, out);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(box, at, out, in);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace plat
