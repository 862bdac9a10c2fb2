#pragma once

#include <QValidator>

class QLineEdit;

namespace plat {

// Keeps a one-line field to one line. Qt's line edit takes a pasted or
// dropped text whole, line breaks and all; a one-line field here takes it
// up to its first line break, and the rest of the field stays as it was.
class FirstLineOnly : public QValidator
{
    Q_OBJECT

public:
    explicit FirstLineOnly(QObject *parent = nullptr);

    // Every edit arrives here with the cursor just after what was put in,
    // and the field held no break before it; so the first break lies in the
    // new text, and from there up to the cursor is what the field drops.
    State validate(QString &text, int &pos) const override;
};

// Gives the field a FirstLineOnly of its own.
void keepFirstLineOnly(QLineEdit *field);

} // namespace plat
