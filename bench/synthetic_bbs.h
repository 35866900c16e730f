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
};

// Builds the BBS below `top` (KEMBRIX.CFG, BBS\mwork\farea.dat, ...).
// Throws std::invalid_argument for a size it cannot build.
void buildSyntheticBbs(const std::filesystem::path& top, const SyntheticBbs& spec);

// The length given to entry `entry` of area `area`.
std::uint64_t syntheticFileSize(int area, int entry);

}  // namespace kembrix
