#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dos/ascii.h"

namespace kembrix {

// A BBS path in DOS form, taken apart for the host: the drive letter kept
// apart, "\" and "/" both separators, empty components skipped and trailing
// blanks of each component removed. Nothing is collapsed: "." and ".." stay
// components. Where the path starts on the host is PathStarts' decision.
struct DosPath {
  char drive = 0;         // the drive letter, in upper case; 0 when the text names none
  bool fromRoot = false;  // the text (after any drive) starts with a separator
  // The text has no drive and starts with two separators, as a network
  // path ("\\server\share\...") does.
  bool fromTwoSeparators = false;
  std::vector<std::string> components;
  bool endsInSeparator = false;  // the text's last character was a separator (empty last name)
};

[[nodiscard]] DosPath parseDosPath(std::string_view text);

// The upper-case form of a drive letter (A-Z in either case); 0 for any other byte.
[[nodiscard]] char driveLetter(char c);

// The components of a relative path text, without the drive rule.
[[nodiscard]] DosPath splitDosComponents(std::string_view text);

// True when the text holds one of the wildcard characters "*" or "?".
[[nodiscard]] bool holdsWildcard(std::string_view text);

// True when the text holds a path separator, "\\" or "/".
[[nodiscard]] bool holdsSeparator(std::string_view text);

}  // namespace kembrix
