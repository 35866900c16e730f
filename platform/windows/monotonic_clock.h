#pragma once

#include "platform/clock.h"

namespace kembrix {

// The host's performance counter, which never goes back; a wait ends at its
// deadline, however the sleeps in between fall.
class MonotonicClock : public Clock {
 public:
  std::int64_t now() override;
  void sleepUntil(std::int64_t deadline) override;
};

}  // namespace kembrix
