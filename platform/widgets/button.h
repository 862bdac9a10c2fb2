#pragma once

#include <QPushButton>

namespace plat {

// A push button that a focused Enter clicks, as Space does. Qt leaves Enter
// to a dialog's default button; on the desktop the window's operators know,
// the focused button takes it, so whoever tabs to a button can press it with
// either key.
class Button : public QPushButton
{
    Q_OBJECT

public:
    explicit Button(const QString &caption, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace plat
