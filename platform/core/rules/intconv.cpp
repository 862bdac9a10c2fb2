/*
 * Converts text to 32-bit integers in one strict left-to-right scan, which the throwing form
 * wraps, and trims spaces and control characters from both ends of a text. The scan skips leading
 * spaces only, so text with trailing ones is refused unless trimmed first.
 */
#include "platform/core/rules/intconv.h"

#include "platform/core/errors.h"

namespace plat {

std::optional<std::int32_t> tryStrToInt(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;

    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    bool hex = false;
    if (i < n && text[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }

    // Catches an empty text as well as a lone "-", "$" or "0x"; a lone "0" fails the prefix test
    // above and goes on to the digit loop.
    if (i == n)
        return std::nullopt; // no digits at all

    // Accumulate in 64 bits and stop as soon as the 32-bit range is left, so
    // a thousand digits cannot overflow anything.
    const std::uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    std::uint64_t value = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        unsigned digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        value = value * (hex ? 16 : 10) + digit;
        if (value > limit)
            return std::nullopt;
    }

    // The sign applies to hexadecimal too: "-$FFFFFFFF" gives 1. For "-2147483648" the bits
    // 0x80000000 negate to themselves and convert to the lowest value.
    auto bits = static_cast<std::uint32_t>(value);
    if (negative)
        bits = 0u - bits; // two's complement negation, defined for unsigned
    return static_cast<std::int32_t>(bits);
}

std::int32_t strToInt(const QString &text)
{
    if (const auto value = tryStrToInt(text))
        return *value;
    throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

QString trimControls(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // A text made only of such characters leaves begin equal to end, so the result is empty.
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(begin, end - begin);
}

} // namespace plat
