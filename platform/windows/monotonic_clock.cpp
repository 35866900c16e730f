#include "platform/monotonic_clock.h"

#include <windows.h>

namespace kembrix {

namespace {

std::int64_t counterFrequency() {
  LARGE_INTEGER frequency{};
  ::QueryPerformanceFrequency(&frequency);  // never fails since Windows XP
  return frequency.QuadPart;
}

}  // namespace

std::int64_t MonotonicClock::now() {
  static const std::int64_t frequency = counterFrequency();
  LARGE_INTEGER count{};
  ::QueryPerformanceCounter(&count);
  // Whole seconds and the rest apart, so the product never overflows.
  const std::int64_t seconds = count.QuadPart / frequency;
  const std::int64_t rest = count.QuadPart % frequency;
  return seconds * 1'000'000'000 + rest * 1'000'000'000 / frequency;
}

void MonotonicClock::sleepUntil(std::int64_t deadline) {
  for (std::int64_t left = deadline - now(); left > 0; left = deadline - now()) {
    // Sleep takes milliseconds and may wake early or late: rounded up, and
    // checked again against the deadline.
    ::Sleep(static_cast<DWORD>((left + 999'999) / 1'000'000));
  }
}

}  // namespace kembrix
