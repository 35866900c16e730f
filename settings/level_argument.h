#pragma once

#include <span>
#include <string>
#include <string_view>

#include "settings/run_settings.h"

namespace kembrix {

// The argument text from the shell's words (argv after the program's
// name): joined by single blanks.
[[nodiscard]] std::string argumentTextFromWords(std::span<const char* const> words);

// Fills the level text, level limit and level tag of `settings` from the
// argument text. Never fails.
void readLevelArgument(std::string_view argumentText, RunSettings& settings);

}  // namespace kembrix
