#pragma once

#include "platform/core/lines/linebox.h"

#include <QPlainTextEdit>

namespace plat {

// An editable (or read-only) multi-line box that follows the LineBox rules
// on top of QPlainTextEdit: each text block is one line, and a text ending in
// a break has an empty last block that is not counted.
class Memo : public QPlainTextEdit, public LineBox
{
    Q_OBJECT

public:
    explicit Memo(QWidget *parent = nullptr);

    int count() const override;
    QString line(int index) const override;
    void append(const QString &line) override;
    void deleteLine(int index) override;
    QString text() const override;
    void setText(const QString &text) override;
    void removeEqual(const QString &line) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
};

} // namespace plat
