#pragma once

#include <cstdint>
#include <string>

namespace kembrix {

// One listed record of the area database, its texts decoded.
struct AreaRecord {
  std::int64_t number = 0;  // 1-based ordinal in the database, skipped records counted
  std::int16_t level = 0;
  std::string name;         // at most 41 bytes, trailing blanks removed
  std::string directory;    // at most 81 bytes, trailing blanks removed
  std::string listingPath;  // at most 81 bytes, trailing blanks removed

  bool operator==(const AreaRecord&) const = default;
};

// What one area's listing adds up to. Counts stay exact past 16 and 32 bits.
struct AreaTotals {
  std::int64_t fileCount = 0;   // entry lines of the listing
  std::uint64_t byteTotal = 0;  // lengths of the regular files the entries name
};

}  // namespace kembrix
