#pragma once

namespace kembrix {

// How a host names its files and gives a sysop a command, where the DOS
// model above the host layer must know it. Plain values, chosen once by the
// composition root for the host it runs on and passed down (PathStarts
// carries them), so a test can give either host's on any host.
struct HostPathRules {
  // A drive letter that no drive line maps is the host's own drive of that
  // letter, rather than dropped.
  bool driveLetters = false;
  // "\\server\share\..." is a network share, as Windows names it, rather
  // than a path from the root.
  bool networkShares = false;
  // What separates a host path's components when it is shown.
  char separator = '/';
  // The command that clears a file's read-only mark, as a fix names it.
  const char* clearReadOnlyCommand = "chmod u+w";
  // A path in a fix's command is quoted in double quotes (Windows names hold
  // none) rather than in single ones with any single quote escaped.
  bool quotesDouble = false;
};

inline constexpr HostPathRules kPosixPathRules{false, false, '/', "chmod u+w", false};
inline constexpr HostPathRules kWindowsPathRules{true, true, '\\', "attrib -r", true};

}  // namespace kembrix
