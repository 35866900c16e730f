#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/path_starts.h"

namespace kembrix {

// Writes the display file byte by byte, as code page 437 text with CR LF line
// ends and no end-of-file mark, and counts the bytes written since the last
// line end: the columns below count those bytes, so a display macro counts
// as the bytes it is, not as what the BBS shows for it. Each operation hands
// its bytes to the host in one write before it returns, so a stopped run
// leaves every byte written before the stop.
// Owns the file from create() to close(); the destructor closes quietly.
class DisplayWriter {
 public:
  explicit DisplayWriter(FileSystem& fs) : fs_(fs) {}

  // Creates the file or cuts an existing one to length 0, holding its lock
  // until close; never writes through a link or into anything but a regular
  // file (see openForRewriting). The path starts where `starts` says.
  void create(std::string_view dosPath, const PathStarts& starts);
  void writeText(std::string_view text);
  void endLine();
  // Pads with blanks so that the next byte lands in column n (1-based); a
  // line that already holds n or more bytes is ended first.
  void advanceToColumn(int n);
  void writeNumberField(std::int64_t value, int width);
  void writeNumberField(std::uint64_t value, int width);
  void writeRepeated(unsigned char code, std::size_t count);
  // Closes the file, reporting the host's refusal.
  void close();

  // The file's host path once create() has looked it up.
  const std::string& hostPath() const { return hostPath_; }

 private:
  void put(std::string_view bytes);

  FileSystem& fs_;
  FileHandle file_;
  std::string hostPath_;
  std::uint16_t column_ = 0;
};

}  // namespace kembrix
