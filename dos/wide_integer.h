#pragma once

#include <cstdint>

namespace kembrix {

// Exact 64 x 64-bit products and their division by a 64-bit number, in
// portable integer arithmetic: 32-bit hosts have no 128-bit integer type,
// and every host must give the same results bit for bit.

// A product of two 64-bit numbers: high * 2^64 + low.
struct [[nodiscard]] WideProduct {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
};

// A wide number divided by a 64-bit divisor. The quotient keeps its low 64
// bits (the true quotient modulo 2^64); the remainder is exact.
struct [[nodiscard]] WideQuotient {
  std::uint64_t quotient = 0;
  std::uint64_t remainder = 0;
};

[[nodiscard]] constexpr WideProduct multiplyWide(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kLowHalf = 0xFFFF'FFFFU;
  const std::uint64_t aLow = a & kLowHalf;
  const std::uint64_t aHigh = a >> 32;
  const std::uint64_t bLow = b & kLowHalf;
  const std::uint64_t bHigh = b >> 32;
  const std::uint64_t lowLow = aLow * bLow;
  const std::uint64_t lowHigh = aLow * bHigh;
  const std::uint64_t highLow = aHigh * bLow;
  const std::uint64_t highHigh = aHigh * bHigh;
  // The middle column's three terms are each below 2^32, so their sum fits.
  const std::uint64_t middle = (lowLow >> 32) + (lowHigh & kLowHalf) + (highLow & kLowHalf);
  WideProduct product;
  product.low = (middle << 32) | (lowLow & kLowHalf);
  product.high = highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
  return product;
}

// `divisor` must not be 0. Bit by bit: it runs a few times per tone or
// pause and once per number read, where 128 steps cost nothing.
[[nodiscard]] constexpr WideQuotient divideWide(WideProduct dividend, std::uint64_t divisor) {
  WideQuotient result;
  for (int bit = 127; bit >= 0; --bit) {
    const std::uint64_t half = bit >= 64 ? dividend.high : dividend.low;
    const std::uint64_t next = (half >> (bit % 64)) & 1U;
    // The remainder before the shift is below the divisor, so with the
    // bit shifted out it is still below 2 * divisor: one subtraction does.
    const bool carried = (result.remainder >> 63) != 0;
    result.remainder = (result.remainder << 1) | next;
    result.quotient <<= 1;
    if (carried || result.remainder >= divisor) {
      result.remainder -= divisor;
      result.quotient |= 1U;
    }
  }
  return result;
}

}  // namespace kembrix
