/*
 * Rewrites line breaks to CR LF in a single pass over the text.
 */
#include "platform/core/lines/linebox.h"

namespace plat {

QString normalizeBreaks(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            out += u"\r\n";
            // Skips the LF of a pair, so "a\r\nb" gets one break but "a\n\rb" two.
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += u"\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace plat
