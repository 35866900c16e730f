/*
 * Passes bytes on once 65536 have gathered, or sooner at a flush; a refused piece is cleared too,
 * so nothing is sent twice.
 */
#include "view/buffered_output.h"

namespace kembrix {

namespace {
constexpr std::size_t kFlushSize = 1 << 16;
}

void BufferedOutput::append(std::string_view bytes) {
  if (failed()) return;
  buffer_.append(bytes);
  if (buffer_.size() >= kFlushSize) flush();
}

void BufferedOutput::flush() {
  if (failed() || buffer_.empty()) return;
  refusal_ = sink_.write(buffer_);
  buffer_.clear();
}

HostStatus BufferedOutput::close() {
  flush();
  return refusal_;
}

}  // namespace kembrix
