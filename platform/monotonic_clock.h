#pragma once

#include "platform/clock.h"

namespace kembrix {

// The host's clock that never goes back (CLOCK_MONOTONIC on POSIX, the
// performance counter on Windows). A wait ends at its deadline however the
// sleeps in between fall, a signal's interruption included. Each host's
// adapter folder defines it in monotonic_clock.cpp.
class MonotonicClock : public Clock {
 public:
  std::int64_t now() override;
  void sleepUntil(std::int64_t deadline) override;
};

}  // namespace kembrix
