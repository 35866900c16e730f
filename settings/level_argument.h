#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "settings/run_settings.h"

// The argument text from the shell's words: joined by single blanks.
std::string argumentTextFromWords(const std::vector<std::string>& words);

// Fills the level text, level limit and level tag of `settings` from the
// argument text. Never fails.
void readLevelArgument(std::string_view argumentText, RunSettings& settings);
