/*
 * Decodes Excel's "_xHHHH_" escapes within the string that holds them, in one pass from a given
 * place. The text is read and written in the same buffer, with the write position at or behind the
 * read position, and cut to its new length at the end. Two escapes that are the halves of a
 * surrogate pair are joined into one character.
 */
#include "platform/core/formats/xlsxtext.h"

namespace plat::xlsx {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of the escape "_xHHHH_" at `at`, or -1.
int escapeAt(const std::string &text, std::size_t at)
{
    // The length is tested first, so a place past the end, as when a low half is looked for, gives
    // -1.
    if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_')
        return -1;
    int unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int digit = hexValue(text[i]);
        if (digit < 0)
            return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

void appendUtf8(char *&out, char32_t u)
{
    if (u < 0x80) {
        *out++ = char(u);
    } else if (u < 0x800) {
        *out++ = char(0xC0 | (u >> 6));
        *out++ = char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        *out++ = char(0xE0 | (u >> 12));
        *out++ = char(0x80 | ((u >> 6) & 0x3F));
        *out++ = char(0x80 | (u & 0x3F));
    } else {
        *out++ = char(0xF0 | (u >> 18));
        *out++ = char(0x80 | ((u >> 12) & 0x3F));
        *out++ = char(0x80 | ((u >> 6) & 0x3F));
        *out++ = char(0x80 | (u & 0x3F));
    }
}

} // namespace

// A unit that makes no character (half a surrogate pair, or nothing at all)
// stays as written.
void decodeEscapesAt(std::string &text, std::size_t i)
{
    char *const begin = text.data();
    // An escape of 7 bytes yields at most 3 and a pair of 14 yields 4, so writing never overtakes
    // reading.
    char *out = begin + i;
    while (i < text.size()) {
        const int unit = text[i] == '_' ? escapeAt(text, i) : -1;
        if (unit > 0 && (unit < 0xD800 || unit > 0xDFFF)) {
            appendUtf8(out, char32_t(unit));
            // Steps over the whole escape, so what it yields is not decoded again: "_x005F_x000D_"
            // becomes "_x000D_".
            i += 7;
            continue;
        }
        // The halves D83D and DE00 join to 1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const int low = escapeAt(text, i + 7);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out,
                           0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(low) - 0xDC00));
                i += 14;
                continue;
            }
        }
        *out++ = text[i++];
    }
    text.resize(std::size_t(out - begin));
}

} // namespace plat::xlsx
