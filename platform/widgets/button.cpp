#include "platform/widgets/button.h"

#include <QKeyEvent>

namespace plat {

Button::Button(const QString &caption, QWidget *parent) : QPushButton(caption, parent) {}

void Button::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // A held key clicks once, not at the keyboard's repeat rate: the
        // start button would start and stop the draw with every repeat.
        if (!event->isAutoRepeat())
            click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace plat
