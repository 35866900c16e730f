#include "platform/test_host.h"

#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

#include "platform/windows/windows_file_system.h"

namespace kembrix {

namespace fs = std::filesystem;

namespace {

// A host path as the tests give it (UTF-8) in the library's own form.
fs::path pathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

const TestHost& testHost() {
  static const TestHost host{kWindowsPathRules, true, false, false};
  return host;
}

std::unique_ptr<FileSystem> fileSystemAt(const std::string& top) {
  std::error_code failed;
  if (!fs::is_directory(pathOf(top), failed)) throw std::runtime_error("cannot open " + top);
  return std::make_unique<WindowsFileSystem>(top);
}

// Windows has no mkdtemp: a random name is tried until one is new, which
// create_directory tells without a race.
std::string makeFreshDirectory(const std::string& stem) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem + "-";
    for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
    if (fs::create_directory(pathOf(name))) return name;
  }
  throw std::runtime_error("no fresh directory for " + stem);
}

std::optional<NameChange> lastChangeOf(const std::string& path) {
  std::error_code failed;
  const fs::path name = pathOf(path);
  const fs::file_status status = fs::symlink_status(name, failed);
  if (failed) return std::nullopt;
  NameChange change;
  change.regular = status.type() == fs::file_type::regular;
  if (status.type() != fs::file_type::symlink) {
    change.modified = fs::last_write_time(name, failed).time_since_epoch().count();
    if (failed) return std::nullopt;
  }
  return change;
}

std::size_t openHandleCount() {
  DWORD count = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &count);
  return count;
}

std::size_t threadCount() {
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

// An administrator is still refused by a file's access list.
bool readsEveryFile() { return false; }

}  // namespace kembrix
