#include "platform/monotonic_clock.h"

#include <time.h>

#include <cerrno>

namespace kembrix {

// The build sets _TIME_BITS=64: a 32-bit time_t ends in 2038.
static_assert(sizeof(time_t) == 8, "64-bit times on every host");

std::int64_t MonotonicClock::now() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void MonotonicClock::sleepUntil(std::int64_t deadline) {
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(deadline / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(deadline % 1'000'000'000);
  // A signal (the break key) interrupts the sleep; the deadline stays.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace kembrix
