#pragma once

#include <utility>

namespace kembrix {

// The outcome of one host call: a value, or the errno that refused it.
// Only platform/ looks at `error` as an errno; everything above it turns a
// refusal into a RunFailure through errorNumberFromErrno().
template <typename T>
struct HostResult {
  T value{};
  int error = 0;  // errno value; 0 means the call succeeded

  bool ok() const { return error == 0; }
  static HostResult success(T v) { return HostResult{std::move(v), 0}; }
  static HostResult failure(int err) { return HostResult{T{}, err}; }
};

}  // namespace kembrix
