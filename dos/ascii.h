#pragma once

#include <string>
#include <string_view>

namespace kembrix {

// The letter and blank rules of the BBS's texts, written once. Only the
// ASCII letters A-Z and a-z have a case; every other byte, code page 437
// letters included, compares exactly. Nothing here depends on the locale.

[[nodiscard]] constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
[[nodiscard]] constexpr bool isAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

[[nodiscard]] constexpr char toAsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

[[nodiscard]] constexpr char toAsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` with A-Z folded to a-z.
[[nodiscard]] inline std::string foldAsciiCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = toAsciiLower(c);
  return folded;
}

[[nodiscard]] constexpr bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (toAsciiUpper(a[i]) != toAsciiUpper(b[i])) return false;
  }
  return true;
}

// `text` without its trailing blanks (code 32 only: tabs and other control
// bytes stay).
[[nodiscard]] constexpr std::string_view withoutTrailingBlanks(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

}  // namespace kembrix
