#pragma once

#include <string>
#include <string_view>

#include "platform/diagnostic_channel.h"

namespace kembrix {

// The process's standard error: UTF-8 lines, shown as UTF-16 on a console
// (whatever its code page) and handed on as bytes to a file or a pipe. A
// refusal drops the rest.
class StandardError : public DiagnosticChannel {
 public:
  void send(std::string_view bytes) override;

 private:
  std::string unfinished_;
};

// On Windows a file of the run is never one of the standard streams (its
// handles are the file system's own), so nothing needs holding open: kept
// for the program's shape on every host.
inline void keepStandardDescriptorsOpen() {}

// The name of the process's current directory (UTF-8), or "" when Windows
// does not tell.
std::string currentDirectoryName();

}  // namespace kembrix
