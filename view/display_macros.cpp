/*
 * Compares the bytes held in pending_ with the known codes after each new byte, then waits, acts,
 * or gives up the first byte as text. pending_ is either empty or starts with "@", so ordinary
 * text passes straight through. The bytes after a rejected "@" go through feed again, which needs
 * pending_ emptied first. finish has to follow the last byte, or an unfinished code would never be
 * shown.
 */
#include "view/display_macros.h"

#include <array>
#include <string_view>

namespace kembrix {

namespace {

constexpr std::string_view kClearScreen = "@CLS@";
constexpr std::string_view kPause = "@MORE@";
constexpr std::string_view kPauseOn = "@MOREON@";
constexpr std::string_view kBoardName = "@BOARDNAME@";
constexpr std::array<std::string_view, 4> kNamedMacros = {kClearScreen, kPause, kPauseOn,
                                                          kBoardName};
constexpr std::size_t kColourCodeLength = 4;  // "@X" and two hex digits

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

unsigned char hexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<unsigned char>(c - 'A' + 10);
  return static_cast<unsigned char>(c - 'a' + 10);
}

// Accepts every beginning of a colour code, even "@" alone: "@X0" passes, while "@XG" fails at the
// digit and "@x" at the capital X.
bool startsColourCode(std::string_view text) {
  if (text.size() > kColourCodeLength) return false;
  if (text.size() >= 2 && text[1] != 'X') return false;
  for (std::size_t i = 2; i < text.size(); ++i) {
    if (!isHexDigit(text[i])) return false;
  }
  return true;
}

}  // namespace

MacroDecoder::Match MacroDecoder::matchPending() const {
  const std::string_view text = pending_;
  bool prefix = false;
  for (std::string_view macro : kNamedMacros) {
    // No code is the beginning of another ("@MORE@" and "@MOREON@" part at the sixth byte), so a
    // whole match can be acted on without looking further.
    if (text == macro) return Match::whole;
    if (macro.starts_with(text)) prefix = true;
  }
  if (startsColourCode(text)) {
    return text.size() == kColourCodeLength ? Match::whole : Match::prefix;
  }
  return prefix ? Match::prefix : Match::none;
}

void MacroDecoder::actOnWholeMacro() {
  const std::string_view text = pending_;
  if (text == kClearScreen) {
    target_.clearScreen();
  } else if (text == kPause) {
    target_.pause();
  } else if (text == kPauseOn) {
    target_.pauseWhereScreenFills();
  } else if (text == kBoardName) {
    target_.boardName();
  } else {
    // Only a colour code is left here, since matchPending found a whole one: "@X1F" gives 1 << 4 |
    // 15, which is 0x1F.
    target_.colour(static_cast<unsigned char>(hexValue(text[2]) << 4 | hexValue(text[3])));
  }
  pending_.clear();
}

void MacroDecoder::releaseFirstPendingByte() {
  const std::string rest = pending_.substr(1);
  target_.character(static_cast<unsigned char>(pending_[0]));
  pending_.clear();
  // The recursion ends because the rest is one byte shorter each time. "@X@X0B" fails at the
  // second "@", shows "@" and "X", and then reads "@X0B" as a colour.
  for (char c : rest) feed(static_cast<unsigned char>(c));
}

void MacroDecoder::feed(unsigned char byte) {
  if (pending_.empty() && byte != '@') {
    target_.character(byte);
    return;
  }
  pending_ += static_cast<char>(byte);
  switch (matchPending()) {
    case Match::whole:
      actOnWholeMacro();
      break;
    case Match::prefix:
      break;
    case Match::none:
      releaseFirstPendingByte();
      break;
  }
}

void MacroDecoder::finish() {
  // For "@BOARDNAME" the "@" is shown here and the nine letters pass through feed as plain text.
  while (!pending_.empty()) {
    const std::string rest = pending_.substr(1);
    target_.character(static_cast<unsigned char>(pending_[0]));
    pending_.clear();
    for (char c : rest) feed(static_cast<unsigned char>(c));
  }
}

}  // namespace kembrix
