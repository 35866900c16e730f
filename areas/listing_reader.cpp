#include "areas/listing_reader.h"

#include "platform/errors.h"

namespace {
constexpr char kEndOfFile = 26;
}

ListingReader::ListingReader(FileSystem& fs, int fd, Location readLocation)
    : fs_(fs), fd_(fd), readLocation_(readLocation), block_(kBlockSize) {}

bool ListingReader::fill() {
  if (position_ < filled_) return true;
  HostResult<std::size_t> got = fs_.read(fd_, block_.data(), block_.size());
  if (!got.ok()) failWithErrno(got.error, readLocation_);
  position_ = 0;
  filled_ = got.value;
  return filled_ > 0;
}

bool ListingReader::nextLine(std::string& head) {
  head.clear();
  if (ended_ || !fill() || block_[position_] == kEndOfFile) {
    ended_ = true;
    return false;
  }
  for (;;) {
    const char* data = block_.data();
    std::size_t i = position_;
    // Keep the head, then skip to the end of the line without copying.
    while (i < filled_ && head.size() < kHeadLength) {
      char c = data[i];
      if (c == '\r' || c == kEndOfFile) break;
      head += c;
      ++i;
    }
    while (i < filled_ && data[i] != '\r' && data[i] != kEndOfFile) ++i;
    position_ = i;
    if (i < filled_) {
      if (data[i] == kEndOfFile) {
        ended_ = true;  // the Ctrl-Z and all after it are never read
        return true;
      }
      ++position_;  // past the CR
      skipLinefeedAfterReturn();
      return true;
    }
    if (!fill()) {
      ended_ = true;  // a last line without a line end
      return true;
    }
  }
}

bool ListingReader::skipLinefeedAfterReturn() {
  if (!fill()) return false;
  if (block_[position_] == '\n') ++position_;
  return true;
}
