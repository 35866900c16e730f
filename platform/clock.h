#pragma once

#include <cstdint>

namespace kembrix {

// The monotonic clock the console waits on, in nanoseconds. Waits name an
// absolute deadline, so an interrupted wait simply goes on to the same point.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t now() = 0;
  virtual void sleepUntil(std::int64_t deadline) = 0;
};

}  // namespace kembrix
