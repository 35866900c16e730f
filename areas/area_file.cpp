/*
 * Reads the area database record by record and hands out those whose level is within a limit.
 * open() sets the reader to the first record, and each next() works on one record, fetching its
 * fields through readAt(), either straight from the host or out of a block of several records.
 * readAt() also fills what the file lacks with NUL and sets the end indication. Whether a record
 * exists is decided by the file's length, after its level has been checked.
 */
#include "areas/area_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "dos/ascii.h"
#include "dos/path_resolver.h"

namespace kembrix {

namespace {

// Offsets within one record: the name takes bytes 6 to 46, the directory 47 to 127 and the listing
// path 209 to 289.
constexpr std::uint64_t kLevelOffset = 0;
constexpr std::uint64_t kNameOffset = 6;
constexpr std::size_t kNameSize = 41;
constexpr std::uint64_t kDirectoryOffset = 47;
constexpr std::size_t kPathSize = 81;
constexpr std::uint64_t kListingPathOffset = 209;
// A record is there when the file reaches beyond the first byte of its
// directory field.
constexpr std::uint64_t kShortestRecord = 48;

// A text field: its bytes up to the first NUL, trailing blanks removed.
std::string decodeText(const char* field, std::size_t size) {
  const void* nul = std::memchr(field, 0, size);
  std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : size;
  return std::string(withoutTrailingBlanks(std::string_view(field, length)));
}

}  // namespace

void AreaFile::open(const RunSettings& settings, const PathStarts& starts) {
  LookedUp about;
  std::optional<OpenedFile> opened = openExistingForReading(
      fs_, starts, settings.bbsRoot + "mwork\\farea.dat", Location::databaseOpen,
      Location::databaseOpen, EmptyFile::opened, &about);
  subject_ = std::move(about.subject);
  exists_ = about.found;
  if (opened) file_.emplace(std::move(opened->handle));
  index_ = 0;
  atEnd_ = false;
  block_.clear();
  blockRead_ = false;
}

void AreaFile::readAt(std::uint64_t offset, char* buffer, std::size_t count, Location location) {
  std::size_t got = 0;
  if (file_ && recordsPerRead_ > 1) {
    got = copyFromBlock(offset, buffer, count, location);
  } else if (file_) {
    HostResult<std::size_t> read = fs_.readAt(file_->fd(), offset, {buffer, count});
    if (!read.ok()) failWith(read, location, subject_);
    got = read.value;
  }
  // Without an open file nothing was got, so the whole field becomes NUL and the end is indicated.
  std::memset(buffer + got, 0, count - got);
  atEnd_ = got < count;
}

std::size_t AreaFile::copyFromBlock(std::uint64_t offset, char* buffer, std::size_t count,
                                    Location location) {
  const auto blockEnd = [&] { return blockStart_ + block_.size(); };
  // A block cut short by the file's end answers for every byte after it.
  const bool held =
      blockRead_ && offset >= blockStart_ && (blockShort_ || offset + count <= blockEnd());
  if (!held) {
    // Rounds down to the start of a record: offset 2566 gives 2560. Blocks hold whole records and
    // a field lies inside one, so a field cannot straddle two blocks.
    blockStart_ = offset - offset % kRecordSize;
    // Cleared first, so that a failing read does not leave a block that looks valid.
    blockRead_ = false;
    block_.resize(recordsPerRead_ * kRecordSize);
    HostResult<std::size_t> read = fs_.readAt(file_->fd(), blockStart_, block_);
    if (!read.ok()) failWith(read, location, subject_);
    block_.resize(read.value);
    blockShort_ = read.value < recordsPerRead_ * kRecordSize;
    blockRead_ = true;
  }
  // Past the end the unsigned subtraction below would wrap to a huge count.
  if (offset >= blockEnd()) return 0;
  const auto got = static_cast<std::size_t>(std::min<std::uint64_t>(count, blockEnd() - offset));
  std::memcpy(buffer, block_.data() + (offset - blockStart_), got);
  return got;
}

bool AreaFile::endsBy(std::uint64_t bytes) {
  if (file_ && blockRead_ && bytes >= blockStart_) {
    // The block read last says it, unless the file goes on past it.
    const std::uint64_t blockEnd = blockStart_ + block_.size();
    if (blockShort_) return blockEnd <= bytes;
    if (bytes < blockEnd) return false;
  }
  return length() <= bytes;
}

std::uint64_t AreaFile::length() {
  if (!file_) return 0;
  HostResult<FileInfo> info = fs_.statOpen(file_->fd());
  if (!info.ok()) failWith(info, Location::databaseLength, subject_);
  return info.value.size;
}

PassResult AreaFile::next(std::int16_t levelLimit, AreaRecord& record) {
  const std::uint64_t start = index_ * kRecordSize;
  std::array<char, 2> levelBytes;
  readAt(start + kLevelOffset, levelBytes.data(), levelBytes.size(), Location::databaseReadLevel);
  // Low byte first, as a signed 16-bit number: 0F 27 is 9999 and FF FF is -1. The casts keep a
  // byte above 7F from spreading its sign over the other.
  auto level = static_cast<std::int16_t>(static_cast<unsigned char>(levelBytes[0]) |
                                         (static_cast<unsigned char>(levelBytes[1]) << 8));
  // Comes before the test for the end. Beyond the end the level reads as 0, so a limit below 0
  // gives skipped there too, with atEnd() set.
  if (level > levelLimit) {
    ++index_;
    return PassResult::skipped;
  }
  std::array<char, kNameSize> name;
  readAt(start + kNameOffset, name.data(), name.size(), Location::databaseReadName);
  // The second record starts at 1280, so a file of 1328 bytes ends before it and one of 1329 holds
  // it. The index stays put, so a further call looks at the same place.
  if (endsBy(start + kShortestRecord)) return PassResult::end;

  std::array<char, kPathSize> directory;
  std::array<char, kPathSize> listingPath;
  readAt(start + kDirectoryOffset, directory.data(), directory.size(),
         Location::databaseReadDirectory);
  readAt(start + kListingPathOffset, listingPath.data(), listingPath.size(),
         Location::databaseReadListingPath);

  // Counts from 1 and includes skipped records, so an area's number does not depend on the limit.
  record.number = static_cast<std::int64_t>(index_) + 1;
  record.level = level;
  record.name = decodeText(name.data(), name.size());
  record.directory = decodeText(directory.data(), directory.size());
  record.listingPath = decodeText(listingPath.data(), listingPath.size());
  ++index_;
  return PassResult::listed;
}

void AreaFile::close() {
  if (!file_) return;
  HostStatus closed = file_->close();
  // Let go before the failure is thrown, so a second close() does nothing.
  file_.reset();
  if (!closed.ok()) failWith(closed, Location::databaseClose, subject_);
}

}  // namespace kembrix
