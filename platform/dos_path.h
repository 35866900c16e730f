#pragma once

#include <string>
#include <string_view>
#include <vector>

// A BBS path in DOS form, taken apart for the host: the drive letter dropped,
// "\" and "/" both separators, empty components skipped and trailing blanks of
// each component removed. Nothing is collapsed: "." and ".." stay components.
struct DosPath {
  bool fromRoot = false;  // resolved from the host root rather than the current directory
  std::vector<std::string> components;
  bool endsInSeparator = false;  // the text's last character was a separator (empty last name)
};

DosPath parseDosPath(std::string_view text);

// The components of a relative path text, without the drive rule.
DosPath splitDosComponents(std::string_view text);

// True when the text holds one of the wildcard characters "*" or "?".
bool holdsWildcard(std::string_view text);

// The DOS form of a path component with trailing blanks removed.
std::string withoutTrailingBlanks(std::string_view text);
