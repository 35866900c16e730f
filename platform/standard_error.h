#pragma once

#include <string>
#include <string_view>

#include "platform/diagnostic_channel.h"

namespace kembrix {

// The process's standard error. On POSIX every byte is handed on as it
// comes (EINTR retried, a full non-blocking descriptor waited for); on
// Windows whole UTF-8 lines are, shown as UTF-16 on a console and as bytes
// in a file or a pipe. Any other refusal drops the rest. Each host's adapter
// folder defines it in standard_error.cpp.
class StandardError : public DiagnosticChannel {
 public:
  void send(std::string_view bytes) override;

 private:
  // The start of a line not yet handed on, where the host hands on lines.
  std::string unfinished_;
};

// Makes sure no file of the run can land on a standard stream (and then
// receive the screen or the diagnostics): on POSIX opens /dev/null on any of
// descriptors 0-2 the process was started without; on Windows, whose files
// never take a standard stream's handle, does nothing. Call first thing in
// main.
void keepStandardDescriptorsOpen();

// The name of the process's current directory (UTF-8 on Windows), or "" when
// the host does not tell (the directory was removed, or its name is too
// long).
std::string currentDirectoryName();

}  // namespace kembrix
