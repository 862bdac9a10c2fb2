#include "platform/widgets/memo.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace plat {

Memo::Memo(QWidget *parent) : QPlainTextEdit(parent)
{
    // Undo would bring back a winner the draw removed from the list, or the
    // heading a save took out of the results; and at a million lines its
    // record costs memory nobody needs.
    setUndoRedoEnabled(false);
    document()->setDocumentMargin(1);
    // Qt's word-boundary wrapping searches ahead for a break on every row of
    // a line it cannot break, which is quadratic in that line's length: a
    // 400,000-character line without spaces took half a minute, a 10 MB one
    // (a file of digits with foreign line ends, say) hours. Breaking
    // anywhere lays out in linear time.
    setWordWrapMode(QTextOption::WrapAnywhere);
    // Tab walks the window's tab order here as everywhere else: an operator
    // tabbing through the window must not leave tab characters among the
    // participants. A pasted tab still goes in.
    setTabChangesFocus(true);
}

int Memo::count() const
{
    const QTextDocument *doc = document();
    const int blocks = doc->blockCount();
    return doc->lastBlock().length() <= 1 ? blocks - 1 : blocks;
}

QString Memo::line(int index) const
{
    if (index < 0 || index >= count())
        return {};
    return document()->findBlockByNumber(index).text();
}

void Memo::append(const QString &line)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    if (document()->lastBlock().length() > 1)
        cursor.insertBlock();
    cursor.insertText(line);
    cursor.insertBlock();
    cursor.endEditBlock();
}

void Memo::deleteLine(int index)
{
    if (index < 0 || index >= count())
        return;
    const QTextBlock block = document()->findBlockByNumber(index);
    QTextCursor cursor(block);
    const QTextBlock next = block.next();
    if (next.isValid())
        cursor.setPosition(next.position(), QTextCursor::KeepAnchor);
    else
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

QString Memo::text() const
{
    QString out;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
        if (b != document()->begin())
            out += u"\r\n";
        out += b.text();
    }
    return out;
}

void Memo::setText(const QString &text)
{
    QString plain = normalizeBreaks(text);
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setPlainText(plain);
}

void Memo::removeEqual(const QString &line)
{
    QList<int> doomed;
    const int lines = count();
    int i = 0;
    for (QTextBlock b = document()->begin(); b.isValid() && i < lines; b = b.next(), ++i) {
        if (b.text() == line)
            doomed.append(i);
    }
    if (doomed.isEmpty())
        return;
    // One edit block for the whole removal; from the last match backwards, so the earlier indexes stay valid.
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (auto it = doomed.crbegin(); it != doomed.crend(); ++it) {
        const QTextBlock b = document()->findBlockByNumber(*it);
        cursor.setPosition(b.position());
        const QTextBlock next = b.next();
        if (next.isValid())
            cursor.setPosition(next.position(), QTextCursor::KeepAnchor);
        else
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.endEditBlock();
}

void Memo::mouseMoveEvent(QMouseEvent *event)
{
    const bool held = event->buttons() & Qt::LeftButton;
    QPlainTextEdit::mouseMoveEvent(event);
    // A drag of this box's text ran inside that call. Qt forgets the pressed
    // widget when a drag starts, so the release never comes here, and the
    // text control would think the press still held: its autoscroll timer
    // would go on sending moves with the button down, each starting the drag
    // again, and the drag would take every later click in the window.
    if (held && !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        QMouseEvent up(QEvent::MouseButtonRelease, event->position(), event->globalPosition(),
                       Qt::LeftButton, Qt::NoButton, event->modifiers());
        QPlainTextEdit::mouseReleaseEvent(&up);
    }
}

void Memo::keyPressEvent(QKeyEvent *event)
{
    // Shift+Enter would put a soft line break inside a block, a break no
    // line rule knows; every Enter makes a new line instead.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & Qt::ShiftModifier) && !isReadOnly()) {
        textCursor().insertBlock();
        ensureCursorVisible();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void Memo::insertFromMimeData(const QMimeData *source)
{
    // Pasted text goes in line by line, whatever its breaks.
    if (source && source->hasText()) {
        QString plain = normalizeBreaks(source->text());
        plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        textCursor().insertText(plain);
        ensureCursorVisible();
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}

} // namespace plat
