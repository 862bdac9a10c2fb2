// The program's window for the desktop test (desktop.sh): started the way
// the program starts, it answers questions about its widgets, one per line
// on standard input, while the test drives it with real mouse and keyboard
// input through the X server. It ends when its input does.
//
// Questions (NAME is a widget's object name; a visible widget wins over a
// hidden one of the same name):
//   text NAME      the text of a box, field, prize selector or button
//   selected NAME  the selected part of a one-line field
//   rect NAME      "x y width height" on the screen
//   focus          the name of the widget with the keyboard focus
//   active         the name of the active window
//   popups         the classes of the open popups (lists dropped down)
//   modal          class, caption, text and buttons of the open modal window
//   listed         the files the open file dialog lists, in name order
//   rolling        1 while a draw rolls, else 0
//   scroll NAME    "value maximum pageStep" of a box's vertical scroll bar
//   barrect NAME   "x y width height" of that scroll bar on the screen
//   row NAME K     the text offset at the start of row K of the view of a
//                  participant box (read as a screen reader does), and
//   first NAME     the entry at its top
// Texts are written on one line: backslash, CR, LF and tab as \\ \r \n \t.

#include "filedialog.h"
#include "linebox.h"
#include "listmemo.h"
#include "main.h"
#include "startup.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTreeView>

#include <cstdio>
#include <unistd.h>

namespace {

QString escaped(QString text)
{
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'\r', QStringLiteral("\\r"));
    text.replace(u'\n', QStringLiteral("\\n"));
    text.replace(u'\t', QStringLiteral("\\t"));
    return text;
}

QWidget *widgetNamed(const QString &name)
{
    QWidget *hidden = nullptr;
    for (QWidget *w : QApplication::allWidgets()) {
        if (w->objectName() != name)
            continue;
        if (w->isVisible())
            return w;
        hidden = w;
    }
    return hidden;
}

QString textOf(QWidget *w)
{
    if (auto *lines = dynamic_cast<plat::LineBox *>(w))
        return lines->text();
    if (auto *field = qobject_cast<QLineEdit *>(w))
        return field->text();
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->currentText();
    if (auto *button = qobject_cast<QAbstractButton *>(w))
        return button->text();
    return QStringLiteral("<no text>");
}

QString nameOf(const QWidget *w)
{
    return w ? w->objectName() : QStringLiteral("-");
}

QString modalWindow()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return QStringLiteral("-");
    QStringList parts{QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle()};
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        parts << box->text();
        for (const QAbstractButton *b : box->buttons())
            parts << b->text();
    }
    return parts.join(u'|');
}

QString listedFiles()
{
    auto *dialog = qobject_cast<plat::FileDialog *>(QApplication::activeModalWidget());
    if (!dialog)
        return QStringLiteral("<no file dialog>");
    // The list the dialog shows, whichever of its two views is up.
    const QAbstractItemView *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
    if (!view || !view->isVisible())
        view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!view)
        return QStringLiteral("<no list>");
    const QAbstractItemModel *model = view->model();
    const auto *files =
        dialog->findChild<QFileSystemModel *>(QStringLiteral("qt_filesystem_model"));
    QStringList names;
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row) {
        const QModelIndex item = model->index(row, 0, view->rootIndex());
        if (files && files->isDir(item))
            continue;
        names << item.data().toString();
    }
    names.sort();
    return names.join(u' ');
}

QString answer(const QString &question)
{
    const QString verb = question.section(u' ', 0, 0);
    const QString name = question.section(u' ', 1);
    if (verb == QLatin1String("focus"))
        return nameOf(QApplication::focusWidget());
    if (verb == QLatin1String("active"))
        return nameOf(QApplication::activeWindow());
    if (verb == QLatin1String("modal"))
        return modalWindow();
    if (verb == QLatin1String("listed"))
        return listedFiles();
    if (verb == QLatin1String("rolling"))
        return Form1 && Form1->isRolling() ? QStringLiteral("1") : QStringLiteral("0");
    if (verb == QLatin1String("popups")) {
        QStringList open;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() == Qt::Popup)
                open << QString::fromLatin1(w->metaObject()->className());
        open.sort();
        return open.join(u' ');
    }

    if (verb == QLatin1String("row")) {
        auto *memo = qobject_cast<plat::ListMemo *>(widgetNamed(name.section(u' ', 0, 0)));
        if (!memo)
            return QStringLiteral("<not a participant box>");
        const int h = memo->cursorRect().height();
        const QPoint at(1, 1 + name.section(u' ', 1).toInt() * h + h / 2);
        return QString::number(
            QAccessible::queryAccessibleInterface(memo)->textInterface()->offsetAtPoint(
                memo->viewport()->mapToGlobal(at)));
    }

    QWidget *w = widgetNamed(name);
    if (!w)
        return QStringLiteral("<no widget %1>").arg(name);
    if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
        const QScrollBar *bar = area->verticalScrollBar();
        if (verb == QLatin1String("scroll"))
            return QStringLiteral("%1 %2 %3")
                .arg(bar->value())
                .arg(bar->maximum())
                .arg(bar->pageStep());
        if (verb == QLatin1String("barrect")) {
            const QPoint at = bar->mapToGlobal(QPoint(0, 0));
            return QStringLiteral("%1 %2 %3 %4")
                .arg(at.x())
                .arg(at.y())
                .arg(bar->width())
                .arg(bar->height());
        }
    }
    if (verb == QLatin1String("first")) {
        auto *memo = qobject_cast<plat::ListMemo *>(w);
        return memo ? QString::number(memo->firstVisibleBlock())
                    : QStringLiteral("<not a participant box>");
    }
    if (verb == QLatin1String("text"))
        return textOf(w);
    if (verb == QLatin1String("selected")) {
        auto *field = qobject_cast<QLineEdit *>(w);
        return field ? field->selectedText() : QStringLiteral("<not a field>");
    }
    if (verb == QLatin1String("rect")) {
        const QPoint at = w->mapToGlobal(QPoint(0, 0));
        return QStringLiteral("%1 %2 %3 %4")
            .arg(at.x())
            .arg(at.y())
            .arg(w->width())
            .arg(w->height());
    }
    return QStringLiteral("<unknown question>");
}

// Reads questions from standard input in whatever event loop is running,
// the window's or a modal box's.
class Probe : public QObject
{
public:
    Probe() : m_input(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&m_input, &QSocketNotifier::activated, this, [this] { read(); });
    }

private:
    void read()
    {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            m_input.setEnabled(false);
            QApplication::exit(0);
            return;
        }
        m_pending.append(chunk, got);
        for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0;) {
            const QString question = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            const QByteArray reply = escaped(answer(question)).toUtf8() + '\n';
            std::fwrite(reply.constData(), 1, size_t(reply.size()), stdout);
            std::fflush(stdout);
        }
    }

    QSocketNotifier m_input;
    QByteArray m_pending;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    prepareApplication();
    TForm1 form;
    form.show();
    Probe probe;
    return QApplication::exec();
}
