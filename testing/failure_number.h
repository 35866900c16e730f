#pragma once

#include <functional>

#include "dos/errors.h"

namespace kembrix {

// The error number of the RunFailure that `action` ends in; 0 when it ends
// without one.
inline int failureNumber(const std::function<void()>& action) {
  try {
    action();
  } catch (const RunFailure& failure) {
    return failure.errorNumber();
  }
  return 0;
}

}  // namespace kembrix
