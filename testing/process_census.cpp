#include "testing/process_census.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace kembrix {

namespace {

std::size_t entriesIn(const char* directory) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++count;
  return count;
}

}  // namespace

std::size_t openDescriptors() { return entriesIn("/proc/self/fd"); }

std::size_t threadsBefore() {
  const std::size_t before = entriesIn("/proc/self/task");
  std::thread([] {}).join();
  // The joined thread may still be listed for a moment (for long under an
  // emulator); a runtime's helper thread stays, and the wait then ends at
  // its limit.
  return threadsSettledAt(before);
}

std::size_t threadsSettledAt(std::size_t expected) {
  std::size_t count = entriesIn("/proc/self/task");
  for (int i = 0; i < 1000 && count > expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    count = entriesIn("/proc/self/task");
  }
  return count;
}

}  // namespace kembrix
