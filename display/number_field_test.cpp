/*
 * Checks number formatting at the edges of its field, with signed values in a table and unsigned
 * byte totals in a test of their own.
 */
#include "display/number_field.h"

#include <gtest/gtest.h>

namespace kembrix {

namespace {

struct FieldCase {
  std::int64_t value;
  int width;
  std::string text;
};

class FormatNumberField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FormatNumberField, RightAlignsOrOverflows) {
  EXPECT_EQ(formatNumberField(GetParam().value, GetParam().width), GetParam().text)
      << GetParam().value << " in " << GetParam().width;
}

// Pairs sit on both sides of the limit: 999 fills three characters and 1000 overflows, -12 just
// fits with its sign and -123 does not. INT64_MIN has no positive counterpart in its type, so it
// proves that the magnitude is formed in unsigned arithmetic.
INSTANTIATE_TEST_SUITE_P(
    Examples, FormatNumberField,
    ::testing::Values(FieldCase{0, 3, "  0"}, FieldCase{7, 3, "  7"}, FieldCase{999, 3, "999"},
                      FieldCase{1000, 3, "%1000"}, FieldCase{-5, 3, " -5"},
                      FieldCase{-12, 3, "-12"}, FieldCase{-123, 3, "%-123"},
                      FieldCase{32767, 3, "%32767"}, FieldCase{123, 4, " 123"},
                      FieldCase{10000, 4, "%10000"}, FieldCase{0, 10, "         0"},
                      FieldCase{16777218, 10, "  16777218"},
                      FieldCase{4294967295, 10, "4294967295"}, FieldCase{-32768, 3, "%-32768"},
                      FieldCase{40000, 3, "%40000"},
                      FieldCase{INT64_MIN, 3, "%-9223372036854775808"}));

// The typed values select the unsigned overload, whose range reaches the 20 digits of UINT64_MAX.
TEST(FormatNumberFieldWide, ByteTotalsPastTenDigitsOverflow) {
  EXPECT_EQ(formatNumberField(std::uint64_t{6'000'000'000}, 10), "6000000000");
  EXPECT_EQ(formatNumberField(std::uint64_t{12'000'000'000}, 10), "%12000000000");
  EXPECT_EQ(formatNumberField(UINT64_MAX, 10), "%18446744073709551615");
}

}  // namespace

}  // namespace kembrix
