#pragma once

#include <cstdint>
#include <string_view>

namespace kembrix {

// Reads a text as a number the way the BBS's tools always have: leading
// blanks, tabs and line feeds skipped, "&H", "&O", "&Q", "&B" and "&" + digit
// for other bases, otherwise a sign, digits with one decimal point and an
// E or D exponent; reading stops at the first character that does not fit.
// The value is rounded to the nearest whole number, halves to the even one,
// and clamped to -32768..32767. Never fails; a text without digits gives 0.
std::int32_t readRoundedNumber(std::string_view text);

}  // namespace kembrix
