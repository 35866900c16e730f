#include "testing/area_record_bytes.h"

#include <algorithm>
#include <cstddef>

namespace kembrix {

namespace {
// Written out here rather than taken from the reader, so that a test of the
// reader checks its offsets against a second account of the layout.
constexpr std::size_t kRecordSize = 1280;
constexpr std::size_t kNameOffset = 6;
constexpr std::size_t kNameSize = 41;
constexpr std::size_t kDirectoryOffset = 47;
constexpr std::size_t kListingPathOffset = 209;
constexpr std::size_t kPathSize = 81;

void putField(std::string& record, std::size_t offset, std::size_t size, const std::string& text) {
  const std::size_t length = std::min(text.size(), size);
  record.replace(offset, length, text, 0, length);
}
}  // namespace

std::string areaRecordBytes(std::int16_t level, const std::string& name,
                            const std::string& directory, const std::string& listingPath) {
  std::string record(kRecordSize, '\0');
  auto raw = static_cast<std::uint16_t>(level);
  record[0] = static_cast<char>(raw & 0xFF);
  record[1] = static_cast<char>(raw >> 8);
  putField(record, kNameOffset, kNameSize, name);
  putField(record, kDirectoryOffset, kPathSize, directory);
  putField(record, kListingPathOffset, kPathSize, listingPath);
  return record;
}

}  // namespace kembrix
