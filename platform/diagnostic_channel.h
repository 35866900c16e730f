#pragma once

#include <string_view>

namespace kembrix {

// Where the run's diagnostic lines go: standard error, or memory in tests.
// Nobody is left to tell of a failure to write there, so a refusal (closed,
// full) is dropped and changes nothing else.
class DiagnosticChannel {
 public:
  virtual ~DiagnosticChannel() = default;
  virtual void send(std::string_view bytes) = 0;
};

}  // namespace kembrix
