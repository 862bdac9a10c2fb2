/*
 * Shows modal boxes under one shared caption, which setProgramTitle() must set before a box is
 * built to appear on it. Errors caught by guarded() reach handleCurrentError(), which turns the
 * exception into text for showError().
 */
#include "platform/widgets/dialogs.h"

#include "platform/core/errors.h"

#include <QMessageBox>
#include <QPushButton>

#include <new>

namespace plat {

namespace {
QString &titleStorage()
{
    static QString title;
    return title;
}
} // namespace

QString programTitle()
{
    return titleStorage();
}

void setProgramTitle(const QString &title)
{
    titleStorage() = title;
}

void showMessage(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, programTitle(), text, QMessageBox::Ok, parent);
    box.exec();
}

bool askQuestion(QWidget *parent, const QString &text, const QString &yes, const QString &no)
{
    QMessageBox box(QMessageBox::Question, programTitle(), text, QMessageBox::NoButton, parent);
    QPushButton *yesButton = box.addButton(yes, QMessageBox::YesRole);
    QPushButton *noButton = box.addButton(no, QMessageBox::NoRole);
    box.setDefaultButton(yesButton);
    // Esc then counts as a click on this button, so the comparison below gives false.
    box.setEscapeButton(noButton);
    box.exec();
    return box.clickedButton() == yesButton;
}

QString errorBoxText(const QString &message)
{
    // The empty test must come first, as back() needs a character. A final "l" gains a stop; ")"
    // (41) and "." (46) do not.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void showError(QWidget *parent, const QString &message)
{
    QMessageBox box(QMessageBox::Critical, programTitle(), errorBoxText(message), QMessageBox::Ok,
                    parent);
    box.exec();
}

void handleCurrentError(QWidget *parent)
{
    QString message;
    try {
        // Rethrows the exception in flight to sort it by type; with none, the program terminates.
        // bad_alloc derives from std::exception, so it has to be caught before it.
        throw;
    } catch (const Error &e) {
        message = e.message();
    } catch (const std::bad_alloc &) {
        message = QStringLiteral("Out of memory");
    } catch (const std::exception &e) {
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    // guarded() is noexcept, so an exception leaving here would end the program.
    try {
        showError(parent, message);
    } catch (...) {
        // An error while showing the error has nowhere left to go.
    }
}

} // namespace plat
