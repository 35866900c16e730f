/*
 * Both overloads reduce their value to a sign and an unsigned magnitude, and formatMagnitude()
 * pads or marks the result. The sign takes up width: -5 in 3 gives " -5", while -123 needs 4 and
 * becomes "%-123".
 */
#include "display/number_field.h"

namespace kembrix {

namespace {

std::string formatMagnitude(bool negative, std::uint64_t magnitude, int width) {
  std::string digits = std::to_string(magnitude);
  std::size_t needed = digits.size() + (negative ? 1 : 0);
  std::string sign = negative ? "-" : "";
  // A negative width fits nothing, so it takes the "%" form; testing it first keeps the cast from
  // turning it into a huge width.
  if (width >= 0 && needed <= static_cast<std::size_t>(width)) {
    return std::string(static_cast<std::size_t>(width) - needed, ' ') + sign + digits;
  }
  return "%" + sign + digits;
}

}  // namespace

std::string formatNumberField(std::int64_t value, int width) {
  bool negative = value < 0;
  // The magnitude of the most negative value does not fit the signed type.
  std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  return formatMagnitude(negative, magnitude, width);
}

std::string formatNumberField(std::uint64_t value, int width) {
  return formatMagnitude(false, value, width);
}

}  // namespace kembrix
