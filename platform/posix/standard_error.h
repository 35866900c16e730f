#pragma once

#include <string>
#include <string_view>

#include "platform/diagnostic_channel.h"

namespace kembrix {

// The process's standard error (descriptor 2): every byte is handed on,
// EINTR retried, a full non-blocking descriptor waited for; any other
// refusal drops the rest.
class StandardError : public DiagnosticChannel {
 public:
  void send(std::string_view bytes) override;
};

// Opens /dev/null on any of descriptors 0-2 that the process was started
// without, so that no file of the run can land on one of them (and then
// receive the screen or the diagnostics). Call first thing in main.
void keepStandardDescriptorsOpen();

// The name of the process's current directory, or "" when the host does not
// tell (the directory was removed, or its name is too long).
std::string currentDirectoryName();

}  // namespace kembrix
