#include "platform/widgets/onelinefield.h"

#include <QLineEdit>

#include <algorithm>

namespace plat {

FirstLineOnly::FirstLineOnly(QObject *parent) : QValidator(parent) {}

QValidator::State FirstLineOnly::validate(QString &text, int &pos) const
{
    qsizetype cut = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            cut = i;
            break;
        }
    }
    if (cut < 0)
        return Acceptable;
    if (cut < pos) {
        text.remove(cut, pos - cut);
        pos = int(cut);
    } else {
        // A break past the cursor was not typed or pasted just now: a text
        // set as a whole keeps its first line.
        text.truncate(cut);
        pos = std::min(pos, int(cut));
    }
    return Acceptable;
}

void keepFirstLineOnly(QLineEdit *field)
{
    field->setValidator(new FirstLineOnly(field));
}

} // namespace plat
