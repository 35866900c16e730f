/*
 * Turns text, padding and number fields into bytes and keeps column_ in step with them. The
 * operations pass through put(), which either appends to gathered_ or goes on to write(), the one
 * place that hands bytes to the host. create() must come before any output and close() after it,
 * since file_ exists only between the two.
 */
#include "display/display_writer.h"

#include "display/number_field.h"
#include "dos/errors.h"
#include "dos/path_resolver.h"

namespace kembrix {

namespace {
constexpr ReplaceLocations kDisplayLocations{Location::displayCreate, Location::displayLock,
                                             Location::displayOwnership, Location::displaySync,
                                             Location::displayReplace};
}  // namespace

void DisplayWriter::create(std::string_view dosPath, const PathStarts& starts) {
  file_.reset();
  // If begin() throws, file_ stays empty; an earlier unfinished file is already gone.
  file_.emplace(ReplacingFile::begin(fs_, starts, dosPath, kDisplayLocations));
  hostPath_ = file_->hostPath();
  column_ = 0;
  gathering_ = false;
  gathered_.clear();
}

void DisplayWriter::put(std::string_view bytes) {
  if (gathering_) {
    gathered_.append(bytes);
    return;
  }
  write(bytes);
}

void DisplayWriter::write(std::string_view bytes) {
  if (bytes.empty()) return;
  HostResult<std::size_t> put = fs_.write(file_->fd(), bytes);
  if (!put.ok()) failWith(put, Location::displayWrite);
  // A write that stores less than it was given means the disk is full.
  if (put.value < bytes.size()) throw RunFailure(error_number::kDiskFull, Location::displayWrite);
}

void DisplayWriter::writeText(std::string_view text) {
  put(text);
  column_ = static_cast<std::uint16_t>(column_ + text.size());
}

void DisplayWriter::endLine() {
  put("\r\n");
  column_ = 0;
}

// Column n means n - 1 bytes before it; an n outside 1 to 256 counts as column 1. With 55 bytes on
// the line and n = 51, the target is 50, so a CR LF and 50 blanks go out together.
void DisplayWriter::advanceToColumn(int n) {
  const std::uint16_t target = (n >= 1 && n <= 256) ? static_cast<std::uint16_t>(n - 1) : 0;
  std::string bytes;
  if (column_ > target) {
    bytes = "\r\n";
    column_ = 0;
  }
  bytes.append(target - column_, ' ');
  put(bytes);
  column_ = target;
}

void DisplayWriter::writeNumberField(std::int64_t value, int width) {
  writeText(formatNumberField(value, width));
}

void DisplayWriter::writeNumberField(std::uint64_t value, int width) {
  writeText(formatNumberField(value, width));
}

void DisplayWriter::writeRepeated(unsigned char code, std::size_t count) {
  writeText(std::string(count, static_cast<char>(code)));
}

void DisplayWriter::gather() { gathering_ = true; }

void DisplayWriter::flush() {
  gathering_ = false;
  // Emptied before the write, so that a throw leaves nothing behind for the next gather().
  const std::string bytes = std::move(gathered_);
  gathered_.clear();
  write(bytes);
}

// Does not flush: gathered bytes need a flush() first. The commit must precede the reset, which
// would otherwise discard the new file.
HostStatus DisplayWriter::close() {
  const HostStatus directorySynced = file_->commit();
  file_.reset();
  return directorySynced;
}

}  // namespace kembrix
