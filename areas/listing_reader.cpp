#include "areas/listing_reader.h"

#include <cstring>

#include "dos/errors.h"

namespace kembrix {

namespace {
constexpr char kEndOfFile = 26;

// The position of the first CR or Ctrl-Z in [from, to), or `to`: the rest of
// a line is skipped with two vectorised searches, not byte by byte.
std::size_t endOfLine(const char* data, std::size_t from, std::size_t to) {
  if (from >= to) return to;
  const void* ret = std::memchr(data + from, '\r', to - from);
  std::size_t end = ret ? static_cast<std::size_t>(static_cast<const char*>(ret) - data) : to;
  const void* sub = std::memchr(data + from, kEndOfFile, end - from);
  return sub ? static_cast<std::size_t>(static_cast<const char*>(sub) - data) : end;
}
}  // namespace

ListingReader::ListingReader(FileSystem& fs, int fd, Location readLocation, MeasuringStop* stop)
    : fs_(fs), fd_(fd), readLocation_(readLocation), stop_(stop), block_(kBlockSize) {}

bool ListingReader::fill() {
  if (position_ < filled_) return true;
  if (stop_) stop_->check();
  HostResult<std::size_t> got = fs_.read(fd_, block_);
  if (!got.ok()) failWith(got, readLocation_);
  position_ = 0;
  filled_ = got.value;
  return filled_ > 0;
}

void ListingReader::noteLinefeeds(std::size_t from, std::size_t to) {
  // Only until the first CR or LF is known: a listing with CR LF ends costs
  // nothing once its first CR is seen.
  if (sawCarriageReturn_ || sawLinefeed_ || from >= to) return;
  sawLinefeed_ = std::memchr(block_.data() + from, '\n', to - from) != nullptr;
}

bool ListingReader::nextLine(std::string& head) {
  head.clear();
  if (ended_ || !fill() || block_[position_] == kEndOfFile) {
    ended_ = true;
    return false;
  }
  ++lineNumber_;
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
    std::size_t from = position_;
    i = endOfLine(data, i, filled_);
    noteLinefeeds(from, i);
    position_ = i;
    if (i < filled_ && data[i] == '\r') sawCarriageReturn_ = true;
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

void ListingReader::skipLinefeedAfterReturn() {
  if (fill() && block_[position_] == '\n') ++position_;
}

}  // namespace kembrix
