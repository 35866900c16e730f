#include "dos/path_starts.h"

namespace kembrix {

namespace {

// A network path names its server and share in its first two components.
bool namesShare(const DosPath& path, const HostPathRules& rules) {
  return rules.networkShares && path.fromTwoSeparators && path.components.size() >= 2;
}

std::string shareOf(const DosPath& path) {
  return "\\\\" + path.components[0] + "\\" + path.components[1];
}

}  // namespace

PathStarts::PathStarts(DriveMap drives, std::string_view bbsRoot, HostPathRules rules)
    : drives_(std::move(drives)), rules_(rules) {
  const DosPath root = parseDosPath(bbsRoot);
  currentDrive_ = root.drive;
  if (namesShare(root, rules_)) currentShare_ = shareOf(root);
}

PathStart PathStarts::startOf(const DosPath& path) const {
  PathStart start;
  if (namesShare(path, rules_)) {
    start.kind = PathStart::Kind::hostRoot;
    start.hostDirectory = shareOf(path);
    start.componentsTaken = 2;
    return start;
  }
  // A drive-less path from a separator is on the current drive.
  char drive = path.drive;
  if (drive == 0 && path.fromRoot) drive = currentDrive_;
  start.drive.drive = drive;
  if (drive != 0) {
    auto line = drives_.find(drive);
    if (line != drives_.end()) {
      start.kind = PathStart::Kind::driveDirectory;
      start.hostDirectory = line->second.hostDirectory;
      start.drive.mapped = true;
      start.drive.line = line->second.lineNumber;
      start.drive.hostDirectory = line->second.hostDirectory;
      return start;
    }
  }
  if (rules_.driveLetters && drive != 0) {
    // The host's own drive of that letter, at its root (as for a mapped
    // drive, with or without a separator).
    start.kind = PathStart::Kind::hostRoot;
    start.hostDirectory = std::string(1, drive) + ":/";
    start.drive.hostDrive = true;
    return start;
  }
  if (path.drive == 0 && path.fromRoot && !currentShare_.empty()) {
    // The BBS root is on a share: that is the current "drive".
    start.kind = PathStart::Kind::hostRoot;
    start.hostDirectory = currentShare_;
    return start;
  }
  start.kind = path.fromRoot ? PathStart::Kind::hostRoot : PathStart::Kind::currentDirectory;
  return start;
}

}  // namespace kembrix
