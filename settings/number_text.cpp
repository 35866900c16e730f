#include "settings/number_text.h"

#include "dos/ascii.h"

namespace kembrix {

namespace {

constexpr std::int64_t kMost = 32767;
constexpr std::int64_t kLeast = -32768;
constexpr std::uint64_t kWordSpan = 32768;  // the largest magnitude a word holds, either sign
constexpr int kSignificantDigits = 18;
constexpr int kExponentCap = 9999;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char upper(char c) { return toAsciiUpper(c); }

std::int32_t clampToWord(bool negative, std::uint64_t magnitude) {
  if (negative) {
    return magnitude >= static_cast<std::uint64_t>(-kLeast) ? static_cast<std::int32_t>(kLeast)
                                                            : -static_cast<std::int32_t>(magnitude);
  }
  return magnitude >= static_cast<std::uint64_t>(kMost) ? static_cast<std::int32_t>(kMost)
                                                        : static_cast<std::int32_t>(magnitude);
}

int digitValue(char c) {
  c = upper(c);
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// "&H..", "&O..", "&Q..", "&B.." and "&" + octal digits: a whole number.
// A value that fills a 16-bit or 32-bit word with its top bit set is that
// word's two's complement, whatever base wrote it (&HFFFF, &O177777 and
// &B1111111111111111 are all -1); a leading 0 digit or a type suffix
// ("&" or "?") after the digits keeps it unsigned.
std::int32_t readBasedNumber(std::string_view text) {
  std::size_t pos = 1;  // past the ampersand
  int base = 8;
  if (pos < text.size()) {
    char letter = upper(text[pos]);
    if (letter == 'H') {
      base = 16;
      ++pos;
    } else if (letter == 'O' || letter == 'Q') {
      ++pos;
    } else if (letter == 'B') {
      base = 2;
      ++pos;
    } else if (!isDigit(letter)) {
      return 0;
    }
  }
  std::size_t firstDigit = pos;
  std::uint64_t value = 0;
  bool tooLarge = false;
  while (pos < text.size() && digitValue(text[pos]) < base) {
    auto digit = static_cast<std::uint64_t>(digitValue(text[pos]));
    if (value > (UINT64_MAX - digit) / static_cast<std::uint64_t>(base)) tooLarge = true;
    value = value * static_cast<std::uint64_t>(base) + digit;
    ++pos;
  }
  if (pos == firstDigit || tooLarge) return 0;
  bool leadingZero = text[firstDigit] == '0';
  bool typeSuffix = pos < text.size() && (text[pos] == '&' || text[pos] == '?');
  if (!leadingZero && !typeSuffix) {
    if (value >= 0x8000 && value <= 0xFFFF) {
      return clampToWord(true, 0x10000 - value);
    }
    if (value >= 0x80000000ULL && value <= 0xFFFFFFFFULL) {
      return clampToWord(true, 0x100000000ULL - value);
    }
  }
  return clampToWord(false, value);
}

// A decimal number: at most 18 significant digits times a power of ten.
struct Decimal {
  bool negative = false;
  std::uint64_t mantissa = 0;
  std::int64_t exponent = 0;  // value = mantissa * 10^exponent
};

Decimal scanDecimal(std::string_view text) {
  Decimal number;
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    number.negative = text[pos] == '-';
    ++pos;
  }
  int kept = 0;
  bool seenPoint = false;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    if (c == '.' && !seenPoint) {
      seenPoint = true;
      continue;
    }
    if (!isDigit(c)) break;
    bool significant = kept > 0 || c != '0';
    if (significant && kept < kSignificantDigits) {
      number.mantissa = number.mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      ++kept;
      if (seenPoint) --number.exponent;
    } else if (!significant) {
      if (seenPoint) --number.exponent;  // a leading zero after the point shifts the value
    } else if (!seenPoint) {
      ++number.exponent;  // a dropped digit before the point still counts for its place
    }
  }
  if (pos < text.size() && (upper(text[pos]) == 'E' || upper(text[pos]) == 'D')) {
    ++pos;
    bool negativeExponent = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
      negativeExponent = text[pos] == '-';
      ++pos;
    }
    std::int64_t exponent = 0;
    for (; pos < text.size() && isDigit(text[pos]); ++pos) {
      exponent = exponent * 10 + (text[pos] - '0');
      if (exponent > kExponentCap) exponent = kExponentCap;
    }
    number.exponent += negativeExponent ? -exponent : exponent;
  }
  return number;
}

std::int32_t roundDecimal(const Decimal& number) {
  if (number.mantissa == 0) return 0;
  std::uint64_t magnitude = number.mantissa;
  if (number.exponent >= 0) {
    // A magnitude past kWordSpan clamps whatever follows, so scaling stops
    // there and never overflows.
    for (std::int64_t i = 0; i < number.exponent && magnitude <= kWordSpan; ++i) magnitude *= 10;
    return clampToWord(number.negative, magnitude);
  }
  // mantissa < 10^18 < 10^19 / 2: from 10^-19 on the value rounds to 0.
  if (number.exponent < -19) return 0;
  std::uint64_t divisor = 1;  // at most 10^19, below 2^64
  for (std::int64_t i = 0; i < -number.exponent; ++i) divisor *= 10;
  std::uint64_t quotient = magnitude / divisor;
  std::uint64_t remainder = magnitude % divisor;
  // Half-way and above compares the remainder with what is left to the
  // divisor: twice the remainder could pass 2^64.
  std::uint64_t rest = divisor - remainder;
  if (remainder > rest || (remainder == rest && quotient % 2 == 1)) ++quotient;
  return clampToWord(number.negative, quotient);
}

}  // namespace

std::int32_t readRoundedNumber(std::string_view text) {
  std::size_t start = text.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return 0;
  text.remove_prefix(start);
  if (text.front() == '&') return readBasedNumber(text);
  return roundDecimal(scanDecimal(text));
}

}  // namespace kembrix
