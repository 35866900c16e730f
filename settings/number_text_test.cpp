/*
 * Feeds texts to readRoundedNumber and compares the whole number that comes back. One
 * parameterized test does all the checking, and each table below adds cases for one part of the
 * reader: decimal scanning, rounding, exponents, clamping and the other bases. Texts that are no
 * number are ordinary cases with the result 0, because the reader reports no errors.
 */
#include "settings/number_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kembrix {

namespace {

struct NumberCase {
  std::string text;
  std::int32_t rounded;
};

class ReadRoundedNumber : public ::testing::TestWithParam<NumberCase> {};

// The brackets in the message make leading blanks and an empty text visible.
TEST_P(ReadRoundedNumber, GivesTheRoundedValue) {
  EXPECT_EQ(readRoundedNumber(GetParam().text), GetParam().rounded)
      << "text: [" << GetParam().text << "]";
}

// Reading stops at the first character that does not fit, and what was read so far counts. "1.2.3"
// stops at the second point and rounds 1.2 to 1. "- 5" stops at the blank after the sign, before
// any digit, so it gives 0 and not -5. ".6" is 6 with exponent -1: the remainder 6 is more than
// the 4 left to the divisor 10, so it rounds up to 1.
INSTANTIATE_TEST_SUITE_P(DecimalForms, ReadRoundedNumber,
                         ::testing::Values(NumberCase{"", 0}, NumberCase{"ALL", 0},
                                           NumberCase{".", 0}, NumberCase{"-", 0},
                                           NumberCase{"25", 25}, NumberCase{"25abc", 25},
                                           NumberCase{"  \t\n25", 25}, NumberCase{"+7", 7},
                                           NumberCase{"-5", -5}, NumberCase{"- 5", 0},
                                           NumberCase{"1 000", 1}, NumberCase{"1.2.3", 1},
                                           NumberCase{"0.05", 0}, NumberCase{".6", 1},
                                           NumberCase{"007", 7}, NumberCase{"10 20", 10}));

// "2.5" is scanned as 25 with exponent -1: quotient 2, remainder 5, and 5 left to the divisor, an
// exact half, so the even 2 stays, while "3.5" moves from the odd 3 to 4. The sign is applied
// after rounding, which is why "-2.5" gives -2.
INSTANTIATE_TEST_SUITE_P(
    HalvesGoToEven, ReadRoundedNumber,
    ::testing::Values(NumberCase{"2.5", 2}, NumberCase{"3.5", 4}, NumberCase{"-0.5", 0},
                      NumberCase{"-1.5", -2}, NumberCase{"-2.5", -2}, NumberCase{"2.51", 3},
                      NumberCase{"2.49999", 2}, NumberCase{"0.5", 0}, NumberCase{"1.5", 2},
                      // 18 significant digits are exact: just above a half rounds up
                      NumberCase{"2.50000000000000001", 3},
                      // the 19th significant digit is not used
                      NumberCase{"2.500000000000000001", 2}));

// An E without digits counts as exponent 0. "12345678901234567890E-16" keeps 18 digits and adds 2
// to the exponent for the two it drops, so -14 remains and 1234.56... rounds to 1235. "0E99999" is
// 0 because a zero mantissa returns before any scaling. "5E-99999" has its exponent capped at
// 9999, which is still far below the point where every value rounds to 0.
INSTANTIATE_TEST_SUITE_P(
    Exponents, ReadRoundedNumber,
    ::testing::Values(NumberCase{"1E3", 1000}, NumberCase{"1e3", 1000}, NumberCase{"1D3", 1000},
                      NumberCase{"1d+2", 100}, NumberCase{"25E-1", 2}, NumberCase{"35e-1", 4},
                      NumberCase{"1E", 1}, NumberCase{"1E+", 1}, NumberCase{"5E-99999", 0},
                      NumberCase{"1E99999", 32767}, NumberCase{"-1E99999", -32768},
                      NumberCase{"0E99999", 0}, NumberCase{"0.0001E4", 1},
                      // digits past the 18th still count for the place of the point
                      NumberCase{"1000000000000000000000E-18", 1000},
                      NumberCase{"12345678901234567890E-16", 1235}));

// The range is not symmetric: 32768 is clamped to 32767, but -32768 is kept. The last text has 23
// digits, more than the mantissa holds, and must still be clamped with its sign.
INSTANTIATE_TEST_SUITE_P(WordRange, ReadRoundedNumber,
                         ::testing::Values(NumberCase{"12000", 12000}, NumberCase{"32767", 32767},
                                           NumberCase{"32768", 32767},
                                           NumberCase{"99999999999", 32767},
                                           NumberCase{"-32768", -32768},
                                           NumberCase{"-32769", -32768},
                                           NumberCase{"-99999999999999999999999", -32768}));

// Scaling up stops once the magnitude is past a word; dividing down rounds
// half to even up to the 19th decimal place.
INSTANTIATE_TEST_SUITE_P(
    WordEdges, ReadRoundedNumber,
    ::testing::Values(NumberCase{"3.2767E4", 32767}, NumberCase{"3.2768E4", 32767},
                      NumberCase{"-3.2767E4", -32767}, NumberCase{"-3.2768E4", -32768},
                      NumberCase{"-3.2769E4", -32768}, NumberCase{"3E4", 30000},
                      NumberCase{"4E4", 32767}, NumberCase{"-4E4", -32768},
                      NumberCase{"0.00032767E8", 32767}, NumberCase{"-3276.8E1", -32768},
                      NumberCase{"1E20", 32767}, NumberCase{"999999999999999999E20", 32767},
                      NumberCase{"-32767.6", -32768}, NumberCase{"32766.5", 32766},
                      NumberCase{"999999999999999999E-18", 1},
                      NumberCase{"500000000000000000E-18", 0},
                      NumberCase{"150000000000000000E-17", 2},
                      NumberCase{"999999999999999999E-19", 0}, NumberCase{"5E-19", 0},
                      NumberCase{"-999999999999999999E-18", -1}));

// &HFFFFFFF0 fills a 32-bit word, so it is 0x100000000 less the value, 16, made negative.
// &H80000000 is negative too but far below a 16-bit word, so it is clamped to -32768. Sixteen F
// digits fit 64 bits and are clamped to 32767, while one digit more overflows and gives 0. "&18"
// stops at the 8, which is not octal, and "&9" has no octal digit at all. "-&H10" starts with a
// sign, so it is read as a decimal and stops at the ampersand.
INSTANTIATE_TEST_SUITE_P(
    OtherBases, ReadRoundedNumber,
    ::testing::Values(NumberCase{"&H10", 16}, NumberCase{"&h1f", 31}, NumberCase{"&HFFFF", -1},
                      NumberCase{"&H8000", -32768}, NumberCase{"&H7FFF", 32767},
                      NumberCase{"&H0FFFF", 32767},  // 65535, beyond a word
                      NumberCase{"&HFFFF&", 32767}, NumberCase{"&HFFFF?", 32767},
                      NumberCase{"&HFFFFFFFF", -1}, NumberCase{"&HFFFFFFF0", -16},
                      NumberCase{"&H80000000", -32768}, NumberCase{"&H0FFFFFFFF", 32767},
                      NumberCase{"&H", 0}, NumberCase{"&HG", 0}, NumberCase{"&O17", 15},
                      NumberCase{"&Q17", 15}, NumberCase{"&17", 15}, NumberCase{"&18", 1},
                      NumberCase{"&9", 0}, NumberCase{"&B101", 5}, NumberCase{"&b102", 2},
                      NumberCase{"&", 0}, NumberCase{"&X1", 0}, NumberCase{"  &H10", 16},
                      NumberCase{"&HFFFFFFFFFFFFFFFF", 32767},
                      NumberCase{"&H10000000000000000", 0},  // too large for 64 bits
                      NumberCase{"-&H10", 0}));

// The two's-complement reading of a full word is the value's, not the
// hexadecimal form's: octal and binary words read the same as &HFFFF.
INSTANTIATE_TEST_SUITE_P(
    WordsInEveryBase, ReadRoundedNumber,
    ::testing::Values(
        NumberCase{"&O177777", -1}, NumberCase{"&Q177777", -1}, NumberCase{"&177777", -1},
        NumberCase{"&O100000", -32768}, NumberCase{"&O77777", 32767}, NumberCase{"&O177770", -8},
        NumberCase{"&O0177777", 32767},  // 65535: a leading 0 keeps it unsigned
        NumberCase{"&0177777", 32767}, NumberCase{"&O177777&", 32767},
        NumberCase{"&O177777?", 32767}, NumberCase{"&O200000", 32767},
        NumberCase{"&37777777777", -1}, NumberCase{"&O37777777760", -16},
        NumberCase{"&O20000000000", -32768}, NumberCase{"&O037777777777", 32767},
        NumberCase{"&O40000000000", 32767}, NumberCase{"&B1111111111111111", -1},
        NumberCase{"&b1000000000000000", -32768}, NumberCase{"&B111111111111111", 32767},
        NumberCase{"&B01111111111111111", 32767}, NumberCase{"&B1111111111111111&", 32767},
        NumberCase{"&B11111111111111111111111111111111", -1},
        NumberCase{"&B10000000000000000000000000000000", -32768},
        NumberCase{"&B100000000000000000000000000000000", 32767}));

}  // namespace

}  // namespace kembrix
