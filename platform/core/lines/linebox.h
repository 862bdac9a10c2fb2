#pragma once

#include <QString>

namespace plat {

// The lines of a multi-line box. The box holds one text whose lines are
// separated by CR LF:
//  - count() ignores one empty line after a final break; an empty box counts 0;
//  - line(i) at or past the count (or negative) reads as empty text;
//  - append() adds a line after the last counted line and ends it with a break;
//  - deleteLine(i) removes line i with its break; out-of-range indexes do nothing;
//  - text() gives the text with CR LF breaks; setText() first turns every lone
//    CR or LF into CR LF.
// Lines compare code unit for code unit.
class LineBox
{
public:
    virtual ~LineBox() = default;

    virtual int count() const = 0;
    virtual QString line(int index) const = 0;
    virtual void append(const QString &line) = 0;
    virtual void deleteLine(int index) = 0;
    virtual QString text() const = 0;
    virtual void setText(const QString &text) = 0;

    // Removes every line equal to `line`, wherever it stands, in one pass
    // rather than one deleteLine() per match.
    virtual void removeEqual(const QString &line) = 0;
};

// Every lone CR or LF becomes CR LF; CR LF pairs stay as they are.
QString normalizeBreaks(QStringView text);

} // namespace plat
