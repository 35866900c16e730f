#pragma once

#include "platform/clock.h"

namespace kembrix {

// The host's monotonic clock (CLOCK_MONOTONIC); a wait interrupted by a
// signal goes on to the same deadline.
class MonotonicClock : public Clock {
 public:
  std::int64_t now() override;
  void sleepUntil(std::int64_t deadline) override;
};

}  // namespace kembrix
