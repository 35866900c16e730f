#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dos/path_starts.h"
#include "dos/replacing_file.h"
#include "platform/file_system.h"

namespace kembrix {

// Writes the display file byte by byte, as code page 437 text with CR LF line
// ends and no end-of-file mark, and counts the bytes written since the last
// line end: the columns below count those bytes, so a display macro counts
// as the bytes it is, not as what the BBS shows for it. Each operation hands
// its bytes to the host in one write before it returns, except between
// gather() and flush(), which hand over what was gathered in one write.
//
// The bytes go to a new file beside the old one (see ReplacingFile), which
// takes the old one's place whole at close(). Owns that file from create()
// to close(); destroyed before close() (a failure, a break), it removes the
// new file and the old one stays byte for byte as it was.
class DisplayWriter {
 public:
  explicit DisplayWriter(FileSystem& fs) : fs_(fs) {}

  // Starts the file anew; an existing one stays as it is until close().
  // Refuses a link or anything but a regular file at the name, a file that
  // cannot be written, and a file another run is writing. The path starts
  // where `starts` says.
  void create(std::string_view dosPath, const PathStarts& starts);
  void writeText(std::string_view text);
  void endLine();
  // Pads with blanks so that the next byte lands in column n (1-based); a
  // line that already holds n or more bytes is ended first.
  void advanceToColumn(int n);
  void writeNumberField(std::int64_t value, int width);
  void writeNumberField(std::uint64_t value, int width);
  void writeRepeated(unsigned char code, std::size_t count);
  // Keeps the bytes of the operations that follow in memory until flush(),
  // so that a line of many fields costs one system call, not one per field.
  // A failure to write them is flush()'s; bytes gathered and never flushed
  // (a failure, a break) go with the writer, like the new file itself.
  void gather();
  // Hands the gathered bytes to the host in one write and writes directly
  // again. Throws what a write throws; the bytes are dropped either way.
  void flush();
  // Puts the file in the old one's place, reporting the host's refusal.
  // The result is how syncing the directory afterwards went: the new file
  // is in place either way.
  HostStatus close();

  // The file's host path once create() has looked it up.
  const std::string& hostPath() const { return hostPath_; }

 private:
  // To the gathered bytes while gathering, else write().
  void put(std::string_view bytes);
  // One write of `bytes` to the host.
  void write(std::string_view bytes);

  FileSystem& fs_;
  std::optional<ReplacingFile> file_;
  std::string hostPath_;
  std::uint16_t column_ = 0;
  bool gathering_ = false;
  std::string gathered_;  // since gather(); empty while not gathering
};

}  // namespace kembrix
