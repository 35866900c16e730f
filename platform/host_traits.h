#pragma once

namespace kembrix {

// How the host names its files, where the DOS model above the host layer
// must know it. Plain values: the code that depends on them takes them as a
// setting (kHostPathRules by default), so a test can give it either host's.
struct HostPathRules {
  // A drive letter that no drive line maps is the host's own drive of that
  // letter, rather than dropped.
  bool driveLetters = false;
  // "\\server\share\..." is a network share, as Windows names it, rather
  // than a path from the root.
  bool networkShares = false;
  // What separates a host path's components when it is shown.
  char separator = '/';
};

inline constexpr HostPathRules kPosixPathRules{false, false, '/'};
inline constexpr HostPathRules kWindowsPathRules{true, true, '\\'};

#if defined(_WIN32)
inline constexpr HostPathRules kHostPathRules = kWindowsPathRules;
// The command that clears a file's read-only attribute, and how a path is
// quoted on the command line a fix is given for.
inline constexpr char kClearReadOnlyCommand[] = "attrib -r";
inline constexpr bool kShellQuotesDouble = true;
#else
inline constexpr HostPathRules kHostPathRules = kPosixPathRules;
inline constexpr char kClearReadOnlyCommand[] = "chmod u+w";
inline constexpr bool kShellQuotesDouble = false;
#endif

// Windows has drive letters of its own: a DOS path's drive that no drive
// line maps is that Windows drive.
inline constexpr bool kHostHasDriveLetters = kHostPathRules.driveLetters;

}  // namespace kembrix
