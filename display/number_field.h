#pragma once

#include <cstdint>
#include <string>

namespace kembrix {

// A whole number right-aligned in a field of `width` characters. A number too
// wide for the field comes out as "%" followed by all its digits (and its
// sign), longer than the field: no digit is ever dropped.
[[nodiscard]] std::string formatNumberField(std::int64_t value, int width);
[[nodiscard]] std::string formatNumberField(std::uint64_t value, int width);

}  // namespace kembrix
