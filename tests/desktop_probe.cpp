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
//   stage          "SCREEN x y width height" of the audience's stage (SCREEN
//                  from 0, in Qt's order), or "none" while it is not shown
//   staged         what it shows: "MODE\tNAME\tFINGERPRINT\tPRIZE\tCOUNT", MODE
//                  idle, rolling or held; NAME the rolling or held name
//   checked NAME   1 if a check box is ticked, else 0
//   readonly NAME  1 if a participant box takes no typing (a file is read), else 0
// For input methods and text boxes (BLOCK and COLUMN count from 0):
//   preedit NAME   the text the input method last said it composes in a box
//   formats NAME   how it asked that text drawn: "start+length:underline|highlight" ...
//   spot NAME BLOCK COLUMN  "x y" on the screen, the middle of that character
//   caret NAME     "x y width height" on the screen of the insertion point
//   imrect         "x y width height" on the screen of what the input method
//                  is told is the insertion point
//   ink NAME       the longest row of drawn pixels in a box, and the width of 中
//   scroll NAME    "value maximum pageStep" of a box's vertical scroll bar
//   barrect NAME   "x y width height" of that scroll bar on the screen
//   row NAME K     the text offset at the start of row K of the view of a
//                  participant box (read as a screen reader does), and
//   first NAME     the entry at its top
// For selecting, pasting and dropping with the mouse:
//   xselection     the text of the X selection (what a middle click pastes)
//   marks NAME     "anchor caret" of a text box's selection, each BLOCK:COLUMN
//   put NAME TEXT  sets a one-line field's or a text box's text (\n for a break)
// Texts are written on one line: backslash, CR, LF and tab as \\ \r \n \t.
//
// Started as "desktop_probe --journal-dir DIR", the window writes its draw
// journal into DIR and offers back the event a previous run there left
// unsaved, as the program does.
//
// Started as "desktop_probe --other TEXT", it is another program instead: a
// small window in the lower right corner of the screen holding TEXT in a
// stock field, all selected, so that the test can drag it out. It prints the
// field's "x y width height" on the screen once it shows, and its text after
// every change, one line each.

#include "app/startup.h"
#include "journal/journal.h"
#include "platform/core/lines/linebox.h"
#include "platform/widgets/filedialog.h"
#include "platform/widgets/listmemo.h"
#include "ui/mainwindow.h"
#include "ui/stagewindow.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileSystemModel>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSocketNotifier>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <cstdio>
#include <memory>
#include <unistd.h>
#include <unordered_map>

namespace {

// The program's window, shown by main().
MainWindow *theWindow = nullptr;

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

// What the input method last sent each box, as it reached the box.
struct Composition
{
    QString preedit;
    QStringList formats;
};
std::unordered_map<const QObject *, Composition> compositions;

class CompositionWatch : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::InputMethod || !watched->isWidgetType())
            return false;
        const auto *e = static_cast<QInputMethodEvent *>(event);
        Composition c{e->preeditString(), {}};
        for (const QInputMethodEvent::Attribute &a : e->attributes()) {
            if (a.type != QInputMethodEvent::TextFormat)
                continue;
            const QTextCharFormat f = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            QStringList looks;
            if (f.underlineStyle() != QTextCharFormat::NoUnderline || f.fontUnderline())
                looks << QStringLiteral("underline");
            if (f.hasProperty(QTextFormat::BackgroundBrush))
                looks << QStringLiteral("highlight");
            c.formats
                << QStringLiteral("%1+%2:%3").arg(a.start).arg(a.length).arg(looks.join(u'|'));
        }
        compositions[watched] = c;
        return false;
    }
};

QString rectText(const QRect &r)
{
    return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The box's text area, where its text is drawn.
QWidget *textArea(QWidget *w)
{
    auto *area = qobject_cast<QAbstractScrollArea *>(w);
    return area ? area->viewport() : w;
}

QString caretOf(QWidget *w)
{
    QRect r;
    if (auto *memo = qobject_cast<plat::ListMemo *>(w))
        r = memo->cursorRect();
    else if (auto *edit = qobject_cast<QPlainTextEdit *>(w))
        r = edit->cursorRect();
    else
        return QStringLiteral("<not a box>");
    return rectText(QRect(textArea(w)->mapToGlobal(r.topLeft()), r.size()));
}

QString spotOf(QWidget *w, int block, int column)
{
    const QStringList lines = textOf(w).split(QStringLiteral("\r\n"));
    int offset = column;
    for (int b = 0; b < block && b < lines.size(); ++b)
        offset += static_cast<int>(lines[b].size()) + 2;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    QAccessibleTextInterface *text = iface ? iface->textInterface() : nullptr;
    if (!text)
        return QStringLiteral("<no text interface>");
    const QPoint at = text->characterRect(offset).center();
    return QStringLiteral("%1 %2").arg(at.x()).arg(at.y());
}

QString imRect()
{
    QWindow *window = QGuiApplication::focusWindow();
    if (!window)
        return QStringLiteral("-");
    const QRect r = QGuiApplication::inputMethod()->cursorRectangle().toRect();
    return rectText(QRect(window->mapToGlobal(r.topLeft()), r.size()));
}

// Drawn pixels are those unlike the most common one, the background.
QString inkOf(QWidget *w)
{
    const QImage image = textArea(w)->grab().toImage();
    std::unordered_map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (const auto &[rgb, n] : counts)
        if (n > most)
            most = n, background = rgb;
    int longest = 0;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            run = image.pixel(x, y) != background ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return QStringLiteral("%1 %2").arg(longest).arg(w->fontMetrics().horizontalAdvance(u'中'));
}

// -- Selecting, pasting and dropping ----------------------------------------------

QString marksOf(QWidget *w)
{
    const auto at = [](int block, int column) {
        return QStringLiteral("%1:%2").arg(block).arg(column);
    };
    if (auto *memo = qobject_cast<plat::ListMemo *>(w)) {
        const plat::TextPos a = memo->anchorPosition();
        const plat::TextPos c = memo->cursorPosition();
        return at(a.block, a.column) + u' ' + at(c.block, c.column);
    }
    if (auto *edit = qobject_cast<QPlainTextEdit *>(w)) {
        const QTextCursor cursor = edit->textCursor();
        const auto mark = [&](int position) {
            const QTextBlock b = edit->document()->findBlock(position);
            return at(b.blockNumber(), position - b.position());
        };
        return mark(cursor.anchor()) + u' ' + mark(cursor.position());
    }
    if (auto *field = qobject_cast<QLineEdit *>(w)) {
        const int start = field->selectionStart();
        const int caret = field->cursorPosition();
        const int anchor = start < 0 ? caret : start == caret ? field->selectionEnd() : start;
        return at(0, anchor) + u' ' + at(0, caret);
    }
    return QStringLiteral("<not a box>");
}

QString put(QWidget *w, QString text)
{
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    if (auto *lines = dynamic_cast<plat::LineBox *>(w))
        lines->setText(text);
    else if (auto *field = qobject_cast<QLineEdit *>(w))
        field->setText(text);
    else
        return QStringLiteral("<no text>");
    return QStringLiteral("ok");
}

QString answer(const QString &question)
{
    if (question == QLatin1String("xselection")) {
        const QClipboard *clipboard = QGuiApplication::clipboard();
        return clipboard->supportsSelection() ? clipboard->text(QClipboard::Selection)
                                              : QStringLiteral("<no X selection>");
    }
    const QString verb = question.section(u' ', 0, 0);
    const QString name = question.section(u' ', 1);
    if (verb == QLatin1String("focus"))
        return nameOf(QApplication::focusWidget());
    if (verb == QLatin1String("active")) {
        // A box of Qt's own has no name: its class tells it.
        const QWidget *active = QApplication::activeWindow();
        return active && active->objectName().isEmpty() ? QString::fromLatin1(active->metaObject()->className())
                                                         : nameOf(active);
    }
    if (verb == QLatin1String("modal"))
        return modalWindow();
    if (verb == QLatin1String("listed"))
        return listedFiles();
    if (verb == QLatin1String("imrect"))
        return imRect();
    if (verb == QLatin1String("stage")) {
        const StageWindow *stage = theWindow ? theWindow->stage() : nullptr;
        if (!stage || !stage->isVisible())
            return QStringLiteral("none");
        const QRect g = stage->geometry();
        return QStringLiteral("%1 %2 %3 %4 %5")
            .arg(QGuiApplication::screens().indexOf(stage->screen()))
            .arg(g.x())
            .arg(g.y())
            .arg(g.width())
            .arg(g.height());
    }
    if (verb == QLatin1String("staged")) {
        const StageWindow *stage = theWindow ? theWindow->stage() : nullptr;
        if (!stage)
            return QStringLiteral("none");
        static const char *const modes[] = {"idle", "rolling", "held"};
        return QStringLiteral("%1\t%2\t%3\t%4\t%5")
            .arg(QLatin1String(modes[int(stage->mode())]))
            .arg(escaped(stage->mode() == StageWindow::Mode::Held ? stage->heldWinner().name
                                                                   : stage->rollingName()))
            .arg(stage->mode() == StageWindow::Mode::Held ? stage->heldWinner().fingerprint
                                                          : QString())
            .arg(escaped(stage->prize()))
            .arg(stage->poolCount());
    }
    if (verb == QLatin1String("rolling"))
        return theWindow && theWindow->session().isRolling() ? QStringLiteral("1") : QStringLiteral("0");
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

    QWidget *w = widgetNamed(name.section(u' ', 0, 0));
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
    if (verb == QLatin1String("readonly")) {
        auto *memo = qobject_cast<plat::ListMemo *>(w);
        return memo ? QString::number(memo->isReadOnly() ? 1 : 0)
                    : QStringLiteral("<not a participant box>");
    }
    if (verb == QLatin1String("first")) {
        auto *memo = qobject_cast<plat::ListMemo *>(w);
        return memo ? QString::number(memo->firstVisibleBlock())
                    : QStringLiteral("<not a participant box>");
    }
    if (verb == QLatin1String("text"))
        return textOf(w);
    if (verb == QLatin1String("marks"))
        return marksOf(w);
    if (verb == QLatin1String("put"))
        return put(w, name.section(u' ', 1));
    if (verb == QLatin1String("preedit"))
        return compositions[w].preedit;
    if (verb == QLatin1String("formats"))
        return compositions[w].formats.join(u' ');
    if (verb == QLatin1String("caret"))
        return caretOf(w);
    if (verb == QLatin1String("ink"))
        return inkOf(w);
    if (verb == QLatin1String("spot"))
        return spotOf(w, name.section(u' ', 1, 1).toInt(), name.section(u' ', 2, 2).toInt());
    if (verb == QLatin1String("checked")) {
        auto *box = qobject_cast<QCheckBox *>(w);
        return box ? QString::number(box->isChecked() ? 1 : 0)
                   : QStringLiteral("<not a check box>");
    }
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

// Another program on the desktop, for drops from outside the window.
int otherProgram(const QString &text)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("other"));
    auto *field = new QLineEdit(text, &window);
    field->setDragEnabled(true);
    field->setGeometry(10, 10, 280, 40);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    window.setGeometry(screen.right() - 340, screen.bottom() - 140, 300, 60);
    QObject::connect(field, &QLineEdit::textChanged, [](const QString &now) {
        std::printf("%s\n", escaped(now).toUtf8().constData());
        std::fflush(stdout);
    });
    window.show();
    QTimer::singleShot(0, field, [field] {
        field->selectAll();
        field->setFocus();
    });
    // The window manager places the window once it is mapped.
    QTimer::singleShot(500, field, [field] {
        const QPoint at = field->mapToGlobal(QPoint(0, 0));
        std::printf("%d %d %d %d\n", at.x(), at.y(), field->width(), field->height());
        std::fflush(stdout);
    });
    return QApplication::exec();
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--other") == 0)
        return otherProgram(QString::fromUtf8(argv[2]));
    prepareApplication();
    JournalStart start;
    if (argc == 3 && qstrcmp(argv[1], "--journal-dir") == 0)
        start = openJournal(QString::fromLocal8Bit(argv[2]));
    MainWindow form;
    form.setJournal(start.journal.get());
    theWindow = &form;
    form.show();
    offerLastEvent(form, start.lastEvent);
    Probe probe;
    CompositionWatch compositionWatch;
    app.installEventFilter(&compositionWatch);
    return QApplication::exec();
}
