#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "areas/area_record.h"
#include "areas/lookup_pool.h"
#include "areas/measuring_stop.h"
#include "dos/path_resolver.h"
#include "platform/file_system.h"

namespace kembrix {

// What one measurement noticed besides its totals, for the warnings of a
// run: filled as far as the measurement got.
struct AreaNotes {
  LookedUp listing;               // the listing's path as looked up; found or not
  bool linefeedOnly = false;      // the listing's lines end in LF only (one entry)
  std::int64_t namedFiles = 0;    // entries that name a file
  std::int64_t foundFiles = 0;    // of those, names that exist in the area's directory
  std::string directoryHostPath;  // the area's directory on the host, once opened
  // The area's directory holds no name at all (an empty mount point, say);
  // looked at only when none of the files named exists.
  bool directoryEmpty = false;
  DriveStart directoryStart;     // the drive the area's directory is on
  bool byteTotalCapped = false;  // the lengths passed 2^64 - 1; the total stays there
};

// Counts the entry lines of the area's listing and adds up the lengths of
// the files they name in the area's directory. None when the listing is
// missing or empty. Every path starts where `starts` says. The listing and
// the area's directory are open only within the call; the directory is
// searched at most once. Throws RunFailure for a bad name (64), a missing
// directory (76) or a refusal of the host; the failure names the path, and
// for an entry the listing's host path, line number and the entry. `stop`,
// when given, is asked at every line and may end the measurement with what
// it throws.
//
// With a pool in `lookups`, the area's directories share the pool's
// indexes, and the entries (all, or from when that is worth it) are looked
// up on its threads, many at once, while the listing is read on: the totals and notes are the same,
// but a failure may be another than the first in listing order (the caller measures such an area
// again without a pool when it needs the failure itself).
std::optional<AreaTotals> measureArea(FileSystem& fs, const PathStarts& starts,
                                      const AreaRecord& record, AreaNotes* notes = nullptr,
                                      MeasuringStop* stop = nullptr,
                                      const LookupSpread& lookups = {},
                                      HeldDirectories* held = nullptr);

}  // namespace kembrix
