#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kembrix {

// A synthetic BBS for timing runs: `areas` areas of `entries` entry lines
// each, every tenth line followed by a continuation line, names in upper
// case in the listings and on disk either the same or in lower case. Files
// are sparse, so their lengths cost no disk space.
struct SyntheticBbs {
  int areas = 100;
  int entries = 2000;
  bool lowerCaseOnDisk = false;
  bool createFiles = true;    // false: the listings name files that do not exist
  int recordsAboveLimit = 0;  // extra records that a level of 0 never lists
  // Every area's listing names files of one directory, BBS\FILES\SHARED,
  // instead of its own (whose files are those of area 1).
  bool oneSharedDirectory = false;
  // Every area's listing lies in one directory, BBS\LISTS\A00001.BBS and
  // so on, apart from the area's files, as many boards keep them.
  bool listingsInOneDirectory = false;
  // Entries name files of this sub-directory of the area's directory
  // ("S\F00001.ZIP", shorter names so they fit the entry's 12 bytes).
  std::string subdirectory = {};
  // Files beside the named ones, with long names no listing names.
  int otherFiles = 0;
};

// Builds the BBS below `top` (KEMBRIX.CFG, BBS\mwork\farea.dat, ...).
// Throws std::invalid_argument for a size it cannot build.
void buildSyntheticBbs(const std::filesystem::path& top, const SyntheticBbs& shape);

// The length given to entry `entry` of area `area`.
std::uint64_t syntheticFileSize(int area, int entry);

}  // namespace kembrix
