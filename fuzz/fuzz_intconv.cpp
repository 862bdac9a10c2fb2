// The integer conversion of the controls' texts against a plain reading of
// the accepted forms: leading spaces, one sign, then decimal digits or
// hexadecimal digits after "$", "0x" or "0X", and nothing else.

#include "fuzz/fuzzcheck.h"
#include "platform/core/errors.h"
#include "platform/core/rules/intconv.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace {

int digitValue(QChar c, bool hex)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (hex && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (hex && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Takes the text apart first and judges the range on the digit string, so
// it shares no arithmetic with the conversion under test.
std::optional<std::int32_t> reference(QStringView text)
{
    QStringView rest = text;
    while (rest.startsWith(u' '))
        rest = rest.sliced(1);
    bool negative = false;
    if (rest.startsWith(u'+') || rest.startsWith(u'-')) {
        negative = rest.front() == u'-';
        rest = rest.sliced(1);
    }
    bool hex = false;
    if (rest.startsWith(u'$')) {
        hex = true;
        rest = rest.sliced(1);
    } else if (rest.startsWith(u"0x") || rest.startsWith(u"0X")) {
        hex = true;
        rest = rest.sliced(2);
    }
    if (rest.isEmpty())
        return std::nullopt;
    for (const QChar c : rest) {
        if (digitValue(c, hex) < 0)
            return std::nullopt;
    }
    // Leading zeros never make a number too large.
    while (rest.size() > 1 && rest.front() == u'0')
        rest = rest.sliced(1);
    if (rest.size() > (hex ? 8 : 10))
        return std::nullopt;
    std::int64_t value = 0; // at most ten digits: no overflow
    for (const QChar c : rest)
        value = value * (hex ? 16 : 10) + digitValue(c, hex);

    if (hex) {
        // A 32-bit pattern; a sign negates it in two's complement.
        std::uint32_t bits = static_cast<std::uint32_t>(value);
        if (negative)
            bits = ~bits + 1u;
        return std::bit_cast<std::int32_t>(bits);
    }
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

QString describe(QStringView text, std::optional<std::int32_t> value)
{
    return fuzz::visible(text) + QStringLiteral(" -> ") +
           (value ? QString::number(*value) : QStringLiteral("not an integer"));
}

void checkText(const QString &text)
{
    const auto expected = reference(text);
    const auto got = plat::tryStrToInt(text);
    FUZZ_CHECK(got == expected, QStringLiteral("tryStrToInt: ") + describe(text, got) +
                                    QStringLiteral(", expected ") + describe(text, expected));

    // The throwing form fails exactly when the other has no value, with the
    // text the error box will show.
    try {
        const std::int32_t value = plat::strToInt(text);
        FUZZ_CHECK(expected && value == *expected, describe(text, value));
    } catch (const plat::Error &e) {
        FUZZ_CHECK(!expected, QStringLiteral("threw for ") + describe(text, expected));
        const QString message = u'\'' + text + QStringLiteral("' is not a valid integer value");
        FUZZ_CHECK(e.message() == message, fuzz::visible(e.message()));
    }

    // Trimming, judged by what its result must be rather than by how it is
    // made: the text is the result with only codes up to 32 around it, and
    // the result neither starts nor ends with one. Empty when nothing else
    // is in the text.
    const auto isBlank = [](QChar c) { return c.unicode() <= 32; };
    const auto allBlank = [&](QStringView part) { return std::all_of(part.begin(), part.end(), isBlank); };
    const QString trimmed = plat::trimControls(text);
    const QString shown = fuzz::visible(text) + QStringLiteral(" trimmed to ") + fuzz::visible(trimmed);
    if (trimmed.isEmpty()) {
        FUZZ_CHECK(allBlank(text), shown);
    } else {
        FUZZ_CHECK(!isBlank(trimmed.front()) && !isBlank(trimmed.back()), shown);
        // Its first occurrence is the only place it can stand: anything
        // earlier would start on a blank.
        const qsizetype at = text.indexOf(trimmed);
        FUZZ_CHECK(at >= 0, shown);
        FUZZ_CHECK(allBlank(QStringView(text).first(at)) &&
                       allBlank(QStringView(text).sliced(at + trimmed.size())),
                   shown);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // As typed text, and as UTF-16 code units, which reach every code unit a
    // control can hold (lone surrogates included).
    checkText(
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));

    std::vector<char16_t> units(size / 2);
    if (!units.empty())
        std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
    checkText(QString(reinterpret_cast<const QChar *>(units.data()),
                      static_cast<qsizetype>(units.size())));
    return 0;
}
