#pragma once

// Closes the real modal boxes the window opens and remembers what they said.
// While armed, it looks for an active modal widget every few milliseconds;
// a QMessageBox is recorded (text, caption, icon) and closed with its OK
// button, as an operator would.

#include <QAbstractButton>
#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QTimer>

#include <functional>

struct SeenBox
{
    QString text;
    QString caption;
    QMessageBox::Icon icon;
};

class ModalWatch : public QObject
{
public:
    ModalWatch()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }

    // Called with each box just before it is closed, while it is still open.
    std::function<void(QMessageBox *)> onBox;

    const QList<SeenBox> &seen() const { return m_seen; }
    QStringList texts() const
    {
        QStringList out;
        for (const SeenBox &b : m_seen)
            out << b.text;
        return out;
    }
    void clear() { m_seen.clear(); }

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == m_closing)
            return;
        m_closing = box;
        m_seen.append({box->text(), box->windowTitle(), box->icon()});
        if (onBox)
            onBox(box);
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        m_closing = nullptr;
    }

    QTimer m_timer;
    QList<SeenBox> m_seen;
    QMessageBox *m_closing = nullptr;
};
