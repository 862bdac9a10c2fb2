#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace plat {

// Reads a control's text as a 32-bit signed integer. Accepted: leading
// spaces, one optional sign, then decimal digits, or hexadecimal digits after
// "$" or "0x". Hexadecimal text denotes a 32-bit pattern, so "$FFFFFFFF" is -1.
// Nothing else is accepted: not trailing spaces, not an empty text.
std::optional<std::int32_t> tryStrToInt(QStringView text);

// As tryStrToInt, but throws plat::Error "'<text>' is not a valid integer value".
std::int32_t strToInt(const QString &text);

// Removes leading and trailing characters whose code is 32 or below.
QString trimControls(const QString &text);

} // namespace plat
