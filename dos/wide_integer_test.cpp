/*
 * Checks multiplyWide and divideWide in three ways: against tables of worked values at the edges
 * of the range, at compile time, and, where the compiler has a 128-bit type, against its results
 * for 20000 generated operand sets.
 */
#include "dos/wide_integer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kembrix {

namespace {

constexpr std::uint64_t kMax = UINT64_MAX;

// Wide values are written high half first: {1, 0} is 2^64, and kMax * 2 = 2^65 - 2 is {1, kMax -
// 1}.
struct ProductCase {
  std::uint64_t a;
  std::uint64_t b;
  WideProduct product;
};

TEST(WideInteger, ProductsAreExact) {
  const std::vector<ProductCase> cases = {
      {0, kMax, {0, 0}},
      {1, kMax, {0, kMax}},
      {kMax, kMax, {kMax - 1, 1}},
      {0x1'0000'0000U, 0x1'0000'0000U, {1, 0}},
      {0xFFFF'FFFFU, 0xFFFF'FFFFU, {0, 0xFFFF'FFFE'0000'0001U}},
      {kMax, 2, {1, kMax - 1}},
      {65'536'000'000'000U, 140'737'488'355'328U, {500'000'000, 0}},  // 5^9 * 2^72
  };
  for (const ProductCase& c : cases) {
    WideProduct product = multiplyWide(c.a, c.b);
    EXPECT_EQ(product.high, c.product.high) << c.a << " * " << c.b;
    EXPECT_EQ(product.low, c.product.low) << c.a << " * " << c.b;
  }
}

struct QuotientCase {
  WideProduct dividend;
  std::uint64_t divisor;
  WideQuotient result;
};

TEST(WideInteger, DivisionGivesTheQuotientAndTheExactRemainder) {
  // In the last case 5 * 2^64 + 3 halves to 2 * 2^64 + 2^63 + 1 with remainder 1; dropping the 2 *
  // 2^64 leaves 0x8000'0000'0000'0001.
  const std::vector<QuotientCase> cases = {
      {{0, 0}, 7, {0, 0}},
      {{0, 100}, 7, {14, 2}},
      {{1, 0}, 2, {0x8000'0000'0000'0000U, 0}},
      {{kMax - 1, 1}, kMax, {kMax, 0}},            // (2^64 - 1)^2 / (2^64 - 1)
      {{kMax - 1, kMax}, kMax, {kMax, kMax - 1}},  // the largest remainder
      {{0, kMax}, 1, {kMax, 0}},
      // A divisor with its top bit set: the shifted remainder passes 2^64.
      {{0x7FFF'FFFF'FFFF'FFFFU, kMax}, 0x8000'0000'0000'0000U, {kMax, 0x7FFF'FFFF'FFFF'FFFFU}},
      // A quotient beyond 64 bits keeps its low half.
      {{5, 3}, 2, {0x8000'0000'0000'0001U, 1}},
  };
  for (const QuotientCase& c : cases) {
    WideQuotient result = divideWide(c.dividend, c.divisor);
    EXPECT_EQ(result.quotient, c.result.quotient)
        << c.dividend.high << ":" << c.dividend.low << " / " << c.divisor;
    EXPECT_EQ(result.remainder, c.result.remainder)
        << c.dividend.high << ":" << c.dividend.low << " / " << c.divisor;
  }
}

// Evaluated by the compiler, so a wrong result stops the build and both functions must stay usable
// in constant expressions.
static_assert(multiplyWide(kMax, kMax).high == kMax - 1);
static_assert(divideWide(multiplyWide(123'456'789U, 987'654'321U), 987'654'321U).quotient ==
              123'456'789U);

#ifdef __SIZEOF_INT128__
// Where the compiler has a 128-bit type, it checks a spread of operands.
__extension__ typedef unsigned __int128 Reference;

TEST(WideInteger, AgreesWithTheCompilersOwn128BitType) {
  // A fixed seed repeats the same operands in every run. It must not be 0, from which shifts and
  // exclusive-ors never get away.
  std::uint64_t state = 0x9E37'79B9'7F4A'7C15U;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int i = 0; i < 20000; ++i) {
    // The shifts vary the operands' sizes independently: i = 200 shifts a by 8 and b by 3, and the
    // first 4096 rounds go through every pair of shifts.
    std::uint64_t a = next() >> (i % 64);
    std::uint64_t b = next() >> ((i / 64) % 64);
    // Setting the lowest bit keeps the divisor from being 0.
    std::uint64_t divisor = (next() >> (i % 61)) | 1U;
    Reference exact = static_cast<Reference>(a) * b;
    WideProduct product = multiplyWide(a, b);
    ASSERT_EQ(product.high, static_cast<std::uint64_t>(exact >> 64)) << a << " * " << b;
    ASSERT_EQ(product.low, static_cast<std::uint64_t>(exact)) << a << " * " << b;
    WideQuotient result = divideWide(product, divisor);
    // The cast keeps the low 64 bits, just as divideWide does with a longer quotient.
    ASSERT_EQ(result.quotient, static_cast<std::uint64_t>(exact / divisor))
        << a << " * " << b << " / " << divisor;
    ASSERT_EQ(result.remainder, static_cast<std::uint64_t>(exact % divisor))
        << a << " * " << b << " / " << divisor;
  }
}
#endif

}  // namespace

}  // namespace kembrix
