#include "testing/process_census.h"

#if defined(_WIN32)
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>
#endif

#include <chrono>
#include <filesystem>
#include <thread>

namespace kembrix {

namespace {

#if defined(_WIN32)
std::size_t handlesOpen() {
  DWORD count = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &count);
  return count;
}

std::size_t threadsNow() {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  std::size_t count = 0;
  THREADENTRY32 thread{};
  thread.dwSize = sizeof thread;
  const DWORD self = ::GetCurrentProcessId();
  for (BOOL more = ::Thread32First(snapshot, &thread); more != 0;
       more = ::Thread32Next(snapshot, &thread)) {
    if (thread.th32OwnerProcessID == self) ++count;
  }
  ::CloseHandle(snapshot);
  return count;
}
#else
std::size_t entriesIn(const char* directory) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) ++count;
  return count;
}

std::size_t handlesOpen() { return entriesIn("/proc/self/fd"); }
std::size_t threadsNow() { return entriesIn("/proc/self/task"); }
#endif

}  // namespace

std::size_t openDescriptors() { return handlesOpen(); }

std::size_t threadsBefore() {
  const std::size_t before = threadsNow();
  std::thread([] {}).join();
  // The joined thread may still be listed for a moment (for long under an
  // emulator); a runtime's helper thread stays, and the wait then ends at
  // its limit.
  return threadsSettledAt(before);
}

std::size_t threadsSettledAt(std::size_t expected) {
  std::size_t count = threadsNow();
  for (int i = 0; i < 1000 && count > expected; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    count = threadsNow();
  }
  return count;
}

}  // namespace kembrix
