#pragma once

#include <map>
#include <string>
#include <string_view>

#include "dos/dos_path.h"
#include "dos/errors.h"
#include "platform/host_traits.h"

namespace kembrix {

// One drive line of KEMBRIX.CFG: the host directory that serves a drive.
struct DriveLine {
  std::string hostDirectory;  // as written: used as a host path, no DOS matching inside it
  int lineNumber = 0;         // line of KEMBRIX.CFG (3 or later)
  bool operator==(const DriveLine&) const = default;
};

// Drive letter (upper case) -> its line. Plain data, filled from KEMBRIX.CFG.
using DriveMap = std::map<char, DriveLine>;

// Where a path starts on the host.
struct [[nodiscard]] PathStart {
  enum class Kind { currentDirectory, hostRoot, driveDirectory };
  Kind kind = Kind::currentDirectory;
  // driveDirectory: the mapped directory as written; hostRoot: the root to
  // open, "" for the host's one root ("/"), "E:/" on a host with drive
  // letters, "\\BBSSRV\SHARE" for a network share
  std::string hostDirectory;
  // How many of the path's first components the start stands for (a
  // share's server and share names), not to be walked again.
  std::size_t componentsTaken = 0;
  DriveStart drive;  // the drive the path is on, for diagnostics
};

// The one place that decides where each path of a run starts:
//  - a mapped drive: at that drive's directory (also without a separator,
//    since a drive's current directory is its root for this program);
//  - a drive that no line maps: the drive is dropped; a separator then
//    starts at the host root "/", anything else at the current directory
//    (exactly as without drive lines);
//  - a separator and no drive: on the current drive, the drive of the BBS
//    root, following its mapping; with no drive there, at "/";
//  - anything else: at the current directory.
// On a host with drive letters (`rules.driveLetters`) a drive that no line
// maps is the host's drive of that letter, at its root. On a host with
// network shares (`rules.networkShares`) "\\server\share\..." starts at that
// share, and a separator without a drive starts at the BBS root's share
// when the root is on one.
// A default PathStarts has no drive lines and no current drive, so every
// path starts as it always did; without rules given, a POSIX host's apply.
// Holds copies; lives as long as the run.
class PathStarts {
 public:
  PathStarts() = default;
  PathStarts(DriveMap drives, std::string_view bbsRoot, HostPathRules rules = kPosixPathRules);

  PathStart startOf(const DosPath& path) const;
  const DriveMap& drives() const { return drives_; }
  const HostPathRules& rules() const { return rules_; }

 private:
  DriveMap drives_;
  char currentDrive_ = 0;
  std::string currentShare_;  // "\\server\share" of the BBS root, "" for none
  HostPathRules rules_ = kPosixPathRules;
};

}  // namespace kembrix
