#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "areas/measuring_stop.h"
#include "dos/locations.h"
#include "platform/file_system.h"

namespace kembrix {

// Reads an area listing line by line in large blocks, keeping only the first
// 12 bytes of each line, so memory stays the same whatever the listing holds.
// A CR ends a line and an LF right after it belongs to that end; any other LF
// is text. The listing ends where the data ends or at the first Ctrl-Z. The
// reader does not own the handle. It also notes the number of the line it
// last gave, and whether the listing's lines end in LF only (an LF before
// any CR: the BBS counts such a listing as one entry, and so does this).
class ListingReader {
 public:
  static constexpr std::size_t kHeadLength = 12;
  static constexpr std::size_t kBlockSize = std::size_t{64} * 1024;

  // `stop`, when given, is asked before every block is read.
  ListingReader(FileSystem& fs, int fd, Location readLocation, MeasuringStop* stop = nullptr);

  // The first 12 bytes of the next line (the whole line when shorter);
  // false when the listing has ended.
  bool nextLine(std::string& head);
  // 1-based number of the line the latest nextLine() gave.
  std::int64_t lineNumber() const { return lineNumber_; }
  // True when an LF came before any CR in what was read so far.
  bool linefeedOnly() const { return sawLinefeed_ && !sawCarriageReturn_; }

 private:
  bool fill();  // false when no data is left
  void skipLinefeedAfterReturn();
  void noteLinefeeds(std::size_t from, std::size_t to);

  FileSystem& fs_;
  int fd_;
  Location readLocation_;
  MeasuringStop* stop_;
  std::vector<char> block_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
  std::int64_t lineNumber_ = 0;
  bool sawCarriageReturn_ = false;
  bool sawLinefeed_ = false;
};

}  // namespace kembrix
