#pragma once

#include <map>
#include <string>
#include <string_view>

#include "dos/dos_path.h"
#include "dos/errors.h"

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
  // open, "" for the host's one root ("/"), "E:/" on a host with drive letters
  std::string hostDirectory;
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
// A default PathStarts has no drive lines and no current drive, so every
// path starts as it always did. Holds copies; lives as long as the run.
class PathStarts {
 public:
  PathStarts() = default;
  PathStarts(DriveMap drives, std::string_view bbsRoot);

  PathStart startOf(const DosPath& path) const;
  const DriveMap& drives() const { return drives_; }

 private:
  DriveMap drives_;
  char currentDrive_ = 0;
};

}  // namespace kembrix
