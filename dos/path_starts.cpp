#include "dos/path_starts.h"

namespace kembrix {

PathStarts::PathStarts(DriveMap drives, std::string_view bbsRoot)
    : drives_(std::move(drives)), currentDrive_(parseDosPath(bbsRoot).drive) {}

PathStart PathStarts::startOf(const DosPath& path) const {
  PathStart start;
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
  start.kind = path.fromRoot ? PathStart::Kind::hostRoot : PathStart::Kind::currentDirectory;
  return start;
}

}  // namespace kembrix
