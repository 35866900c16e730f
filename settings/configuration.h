#pragma once

#include <string>

#include "platform/file_system.h"
#include "settings/run_settings.h"

namespace kembrix {

// KEMBRIX.CFG, in the current directory: line 1 the BBS root, line 2 the
// sysop's name, and on any later line drive lines of the form
//   <letter>: <host directory>
// (letter in either case, one or more blanks or tabs, the directory to the
// line end less trailing blanks and tabs). The first line for a letter
// counts; a line of any other form is ignored. CR ends a line, an LF right
// after it belongs to that end, any other LF is text; Ctrl-Z ends the file.
// Lines 1 and 2 are kept whole up to 32750 bytes (longer is error 15); a
// later line is looked at only in its first kLongestDriveLine bytes, and a
// longer one is ignored, so memory stays bounded whatever the file holds.
struct [[nodiscard]] ConfigurationResult {
  enum class State { loaded, missing, empty };
  State state = State::missing;
  std::string hostPath;  // where KEMBRIX.CFG was looked up or found
  // Line 1 starts with the bytes of a UTF-8 byte-order mark, which an
  // editor saved there; they stay part of the BBS root, as the BBS reads them.
  bool startsWithByteOrderMark = false;
  // The file starts with a UTF-16 byte-order mark (either byte order): an
  // editor saved it as "Unicode", so every other byte of line 1 is a 0.
  bool savedAsUtf16 = false;
  explicit operator bool() const { return state == State::loaded; }
};

inline constexpr std::size_t kLongestDriveLine = 4100;  // "C:" + blank + a host path of 4096

// Reads KEMBRIX.CFG into the BBS root, sysop name and drive map of
// `settings`. Not loaded when the program is not set up (no file, or a file
// of length 0); then `settings` is unchanged and nothing on disk was
// touched. A file that exists but cannot be read throws RunFailure.
ConfigurationResult loadConfiguration(FileSystem& fs, RunSettings& settings);

}  // namespace kembrix
