#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <optional>

class QScreen;

// What the audience sees, on a screen of its own: the event's title, the
// prize being drawn and how many are in the pool; while a draw rolls, the
// rolling name as large as the screen's width allows; when it stops, the
// winner held large with the fingerprint of the list it was drawn from; and
// the winners of the prize so far, in a grid that pages.
//
// It only shows what it is given, and is never edited: it takes no focus
// and no keys, so the operator's window keeps the keyboard.
class StageWindow : public QWidget
{
    Q_OBJECT

public:
    struct Winner
    {
        QString name;
        QString fingerprint; // "1a2b3c4d"; empty until the journal has hashed the list
        friend bool operator==(const Winner &, const Winner &) = default;
    };
    enum class Mode { Idle, Rolling, Held };

    explicit StageWindow(QWidget *parent = nullptr);

    // Covers the whole of `screen`, borderless.
    void placeOn(QScreen *screen);
    // The window that keeps the keyboard: should a platform or a window
    // manager activate the stage anyway, it hands the activation back.
    void setOperatorWindow(QWidget *window) { m_operatorWindow = window; }

    void setTitle(const QString &title);
    // The prize chosen; empty when none is.
    void setPrize(const QString &prize);
    void setPoolCount(int count);
    // The winners of the prize shown so far, oldest first.
    void setWinners(const QList<Winner> &winners);
    // A pick of a rolling draw. While a winner is held, it waits its turn.
    void showRolling(const QString &name);
    // A draw has stopped: its winner is held for at least `holdMs`, however
    // soon the next draw's picks come.
    void holdWinner(const Winner &winner, int holdMs);
    // The held winner's fingerprint is known, or the winner was taken back.
    void updateHeld(const std::optional<Winner> &winner);

    // What is shown, for tests and tools.
    QString title() const { return m_title; }
    QString prize() const { return m_prize; }
    int poolCount() const { return m_poolCount; }
    Mode mode() const { return m_mode; }
    QString rollingName() const { return m_rolling; }
    Winner heldWinner() const { return m_held; }
    const QList<Winner> &winners() const { return m_winners; }
    int page() const { return m_page; }
    int pageCount() const;
    int winnersPerPage() const;
    // The type the big name was last painted in, in pixels; 0 before.
    int bigPixelSize() const { return m_bigPixels; }
    QRect bigArea() const;

    // The largest type of at most `most` pixels in which `text` fits `width`.
    static int fittedPixelSize(QFont font, const QString &text, qreal width, int most);
    // The fingerprint as the stage shows it: "名单指纹 1a2b3c4d".
    static QString fingerprintText(const QString &fingerprint);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    struct Areas
    {
        QRect title, prize, count, big, fingerprint, grid, pageMark;
    };
    Areas areas() const;
    void paintBig(QPainter &painter, const QRect &area);
    void paintGrid(QPainter &painter, const QRect &area);
    void showLastPage();
    void drawFitted(QPainter &painter, const QRect &area, const QString &text, QFont font, int most,
                    Qt::Alignment align);

    QPointer<QWidget> m_operatorWindow;
    QString m_title;
    QString m_prize;
    int m_poolCount = 0;
    QList<Winner> m_winners;
    Mode m_mode = Mode::Idle;
    QString m_rolling;
    Winner m_held;
    QElapsedTimer m_heldSince;
    int m_holdMs = 0;
    QBasicTimer m_holdEnds;
    QBasicTimer m_pageTurn;
    int m_page = 0;
    int m_bigPixels = 0;
    // The big name, laid out again only when it or its type changes.
    QTextLayout m_bigLayout;
    QFont m_bigLayoutFont;
};
