#pragma once

#include <QString>

#include <exception>
#include <utility>

class QWidget;

namespace plat {

// The caption of every message and error box.
QString programTitle();
void setProgramTitle(const QString &title);

// The modal message box: the text, one OK button, the program title as
// caption. Returns when the operator has closed it.
void showMessage(QWidget *parent, const QString &text);

// The modal question box: the text, a question icon, and two buttons with
// the captions given, the first the default; Esc answers with the second.
// True when the operator chose the first.
bool askQuestion(QWidget *parent, const QString &text, const QString &yes, const QString &no);

// The error box text: the message with a full stop added when its last
// character's code is above the full stop's.
QString errorBoxText(const QString &message);

// The modal error box with a stop icon.
void showError(QWidget *parent, const QString &message);

// The default error handler: shows the error in flight in the error box and
// lets the program go on. Call only from a catch block.
void handleCurrentError(QWidget *parent);

// Runs one event handler. An error it raises ends the handler there and
// reaches the default handler; nothing ever unwinds into Qt's event loop.
template <typename F>
void guarded(QWidget *parent, F &&handler) noexcept
{
    try {
        std::forward<F>(handler)();
    } catch (...) {
        handleCurrentError(parent);
    }
}

} // namespace plat
