#pragma once

#include <string>
#include <string_view>

#include "platform/host_result.h"
#include "platform/viewer_host.h"

namespace kembrix {

// Collects output and hands it to a ByteSink in large pieces. The first
// refusal is kept and everything after it is dropped, so a renderer can
// write on and the driver asks once, at `close`, whether all of it arrived.
class BufferedOutput {
 public:
  explicit BufferedOutput(ByteSink& sink) : sink_(sink) {}

  void append(std::string_view bytes);
  void append(char byte) { append(std::string_view(&byte, 1)); }
  // Hands over what is buffered (before a pause waits for a key).
  void flush();
  // Flushes; the first refusal of any write, or done.
  HostStatus close();
  bool failed() const { return !refusal_.ok(); }

 private:
  ByteSink& sink_;
  std::string buffer_;
  HostStatus refusal_;
};

}  // namespace kembrix
