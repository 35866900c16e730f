#pragma once

#include <optional>

#include "areas/area_record.h"
#include "platform/file_system.h"

// Counts the entry lines of the area's listing and adds up the lengths of
// the files they name in the area's directory. None when the listing is
// missing or empty. The listing and the area's directory are open only
// within the call; the directory is searched at most once. Throws RunFailure
// for a bad name (64), a missing directory (76) or a refusal of the host.
std::optional<AreaTotals> measureArea(FileSystem& fs, const AreaRecord& record);
