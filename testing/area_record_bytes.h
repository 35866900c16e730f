#pragma once

#include <cstdint>
#include <string>

namespace kembrix {

// One record of the area database as the BBS stores it, 1280 bytes: the
// security level (little-endian), the name, the files' directory and the
// listing's path, each cut to its field and padded with NULs.
std::string areaRecordBytes(std::int16_t level, const std::string& name,
                            const std::string& directory, const std::string& listingPath);

}  // namespace kembrix
