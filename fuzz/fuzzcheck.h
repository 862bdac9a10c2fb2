#pragma once

// Checks that hold in every build type. A failed check prints what differed
// and aborts, which libFuzzer records as a finding together with its input.

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

// A string with its breaks, controls and non-ASCII code units spelled out,
// so a report shows a lone CR or a stray byte-order mark for what it is.
inline QString visible(QStringView text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\r')
            out += QStringLiteral("\\r");
        else if (u == u'\n')
            out += QStringLiteral("\\n");
        else if (u == u'"' || u == u'\\')
            (out += u'\\') += c;
        else if (u < 0x20 || u >= 0x7F)
            out += QStringLiteral("\\u%1").arg(unsigned(u), 4, 16, QChar(u'0'));
        else
            out += c;
    }
    return out + QChar(u'"');
}

// True when every CR in `text` is followed by an LF and every LF follows a CR.
inline bool onlyCrLfBreaks(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'))
            return false;
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            return false;
    }
    return true;
}

// True when every surrogate in `text` is half of a pair.
inline bool wellFormed(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return false;
    }
    return true;
}

[[noreturn]] inline void fail(const char *file, int line, const char *condition,
                              const QString &detail = {})
{
    std::fprintf(stderr, "\n%s:%d: check failed: %s\n", file, line, condition);
    if (!detail.isEmpty())
        std::fprintf(stderr, "%s\n", detail.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

} // namespace fuzz

// FUZZ_CHECK(condition) or FUZZ_CHECK(condition, detail-as-QString)
#define FUZZ_CHECK(condition, ...)                                                                 \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::fuzz::fail(__FILE__, __LINE__, #condition __VA_OPT__(, ) __VA_ARGS__);               \
    } while (false)
