#include "platform/widgets/dialogs.h"

#include "platform/core/errors.h"

#include <QMessageBox>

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

QString errorBoxText(const QString &message)
{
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
    try {
        showError(parent, message);
    } catch (...) {
        // An error while showing the error has nowhere left to go.
    }
}

} // namespace plat
