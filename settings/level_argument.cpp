/*
 * Joins the shell's words into one argument text and derives from it the level text, the numeric
 * limit and the tag in RunSettings.
 */
#include "settings/level_argument.h"

#include <algorithm>

#include "dos/ascii.h"
#include "settings/number_text.h"

namespace kembrix {

namespace {

constexpr std::int32_t kHighestLimit = 9999;

bool equalsAllIgnoringCase(std::string_view text) { return equalIgnoringAsciiCase(text, "ALL"); }

}  // namespace

std::string argumentTextFromWords(std::span<const char* const> words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += ' ';
    text += words[i];
  }
  return text;
}

void readLevelArgument(std::string_view argumentText, RunSettings& settings) {
  std::size_t start = argumentText.find_first_not_of(' ');
  // An all-blank text gives npos, which is past what remove_prefix allows; removing the whole size
  // leaves it empty, and empty means ALL.
  argumentText.remove_prefix(start == std::string_view::npos ? argumentText.size() : start);

  if (argumentText.empty() || equalsAllIgnoringCase(argumentText)) {
    settings.levelText = "9999";
  } else {
    settings.levelText = std::string(argumentText);
  }
  std::int32_t value = readRoundedNumber(settings.levelText);
  // Only the top needs a bound here: readRoundedNumber never goes below -32768, so the cast fits.
  settings.levelLimit = static_cast<std::int16_t>(std::min(value, kHighestLimit));
  settings.levelTag = settings.levelText == "9999" ? "ALL" : settings.levelText;
}

}  // namespace kembrix
