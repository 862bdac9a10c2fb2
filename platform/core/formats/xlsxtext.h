#pragma once

// The text of a workbook's cells: Excel's escapes, line breaks, numbers as
// stored, UTF-8 to UTF-16. What runs for every cell is inline. Private to the
// workbook reader (xlsx*.cpp).

#include <QtGlobal>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

namespace plat::xlsx {

// Decodes Excel's "_xHHHH_" escapes in `text` from `i` on, in place; `i` is
// where the first "_x" is.
void decodeEscapesAt(std::string &text, std::size_t i);

// Decodes the escapes in `text` from `from` on, in place: Excel writes a
// character XML cannot hold, and an underscore that would read as the start
// of an escape, as "_xHHHH_" in UTF-16 code units.
inline void decodeEscapes(std::string &text, std::size_t from)
{
    const std::size_t i = text.find("_x", from);
    if (i != std::string::npos)
        decodeEscapesAt(text, i);
}

// A cell's text on one line: a line break typed into a cell (Alt+Enter, kept
// as LF, CR LF or CR) would otherwise split one row into two entries.
inline void flattenBreaks(std::string &text, std::size_t from)
{
    const auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
    auto it = std::find_if(text.begin() + qsizetype(from), text.end(), isBreak);
    if (it == text.end())
        return;
    auto out = it;
    while (it != text.end()) {
        if (*it == '\r' && it + 1 != text.end() && it[1] == '\n')
            ++it;
        *out++ = isBreak(*it) ? ' ' : *it;
        ++it;
    }
    text.erase(out, text.end());
}

inline std::string_view trimmed(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// True when Excel's General format shows the stored number `value` as it
// stands: a whole number in at most 15 digits, without a leading zero.
inline bool showsAsStored(std::string_view value)
{
    std::string_view digits = value;
    if (!digits.empty() && digits.front() == '-')
        digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 15 || (digits.front() == '0' && digits.size() > 1) ||
        (digits.front() == '0' && digits.size() != value.size()))
        return false;
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

inline bool toNumber(std::string_view text, double &number)
{
    text = trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto [rest, error] =
        std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::general);
    return error == std::errc() && rest == text.data() + text.size() && !text.empty() &&
           std::isfinite(number);
}

// Appends the UTF-8 in [p, end) to `out` as UTF-16; past the end of what
// was written. The UTF-8 is expat's, which is always well formed, or made
// here from it.
inline char16_t *appendUtf16(char16_t *out, const unsigned char *p, const unsigned char *end)
{
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            *out++ = char16_t(c);
            ++p;
        } else if (c < 0xE0 && end - p >= 2) {
            *out++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c < 0xF0 && end - p >= 3) {
            *out++ = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else if (end - p >= 4) {
            const char32_t u =
                ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            *out++ = char16_t(0xD800 + ((u - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
            p += 4;
        } else {
            *out++ = u'\uFFFD'; // cut short: cannot come from expat
            break;
        }
    }
    return out;
}

} // namespace plat::xlsx
