#include "testing/process_census.h"

#include <chrono>
#include <thread>

#include "platform/test_host.h"

namespace kembrix {

std::size_t openDescriptors() { return openHandleCount(); }

std::size_t threadsBefore() {
  const std::size_t before = threadCount();
  std::thread([] {}).join();
  // The joined thread may still be listed for a moment (for long under an
  // emulator); a runtime's helper thread stays, and the wait then ends at
  // its limit.
  return threadsSettledAt(before);
}

std::size_t threadsSettledAt(std::size_t expected) {
  std::size_t count = threadCount();
  for (int i = 0; i < 1000 && count > expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    count = threadCount();
  }
  return count;
}

}  // namespace kembrix
