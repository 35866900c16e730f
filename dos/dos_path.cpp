/*
 * Takes a path text apart by its characters alone, with no call to the host. parseDosPath cuts off
 * a drive prefix, passes the rest to splitDosComponents and then fills in the drive and the
 * two-separator flag, which the split leaves at their defaults.
 */
#include "dos/dos_path.h"

#include <algorithm>

#include "dos/ascii.h"

namespace kembrix {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

// Both ask of every entry name of every listing: a plain loop, since
// find_first_of searches its set of characters once per byte of the text.
bool holdsWildcard(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c == '*' || c == '?'; });
}

bool holdsSeparator(std::string_view text) {
  return std::any_of(text.begin(), text.end(), isSeparator);
}

char driveLetter(char c) { return isAsciiLetter(c) ? toAsciiUpper(c) : '\0'; }

DosPath parseDosPath(std::string_view text) {
  char drive = 0;
  if (text.size() >= 2 && isAsciiLetter(text[0]) && text[1] == ':') {
    drive = driveLetter(text[0]);
    text.remove_prefix(2);
  }
  DosPath path = splitDosComponents(text);
  path.drive = drive;
  // Looks at what is left after the drive, so the drive test is what keeps "C:\\X" from counting
  // as a network path.
  path.fromTwoSeparators =
      drive == 0 && text.size() >= 2 && isSeparator(text[0]) && isSeparator(text[1]);
  return path;
}

DosPath splitDosComponents(std::string_view text) {
  DosPath path;
  path.fromRoot = !text.empty() && isSeparator(text.front());
  path.endsInSeparator = !text.empty() && isSeparator(text.back());
  std::size_t start = 0;
  // After a final separator one more turn runs: "A\" has size 2, and the turn at 2, where substr
  // is still valid, yields an empty text that is skipped.
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !isSeparator(text[end])) ++end;
    std::string component(withoutTrailingBlanks(text.substr(start, end - start)));
    if (!component.empty()) path.components.push_back(std::move(component));
    start = end + 1;
  }
  return path;
}

}  // namespace kembrix
