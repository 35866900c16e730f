#include "platform/windows/viewer_host.h"

#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <atomic>

#include "platform/windows/terminal.h"
#include "platform/windows/windows_errors.h"
#include "platform/windows/windows_names.h"

namespace kembrix {

namespace {

std::atomic<bool> stopAsked{false};

BOOL WINAPI noteStop(DWORD /*event*/) {
  stopAsked = true;
  return TRUE;
}

constexpr DWORD kKeyWaitMilliseconds = 100;

}  // namespace

HandleSource::~HandleSource() {
  if (owned_) ::CloseHandle(handle_);
}

HostResult<std::size_t> HandleSource::read(std::span<char> buffer) {
  DWORD got = 0;
  const auto wanted = static_cast<DWORD>(buffer.size() < (1U << 20) ? buffer.size() : (1U << 20));
  if (::ReadFile(handle_, buffer.data(), wanted, &got, nullptr) == 0) {
    if (::GetLastError() == ERROR_BROKEN_PIPE) return HostResult<std::size_t>::success(0);
    return refusedWithLastError<std::size_t>();
  }
  return HostResult<std::size_t>::success(got);
}

StandardOutputSink::StandardOutputSink() : handle_(::GetStdHandle(STD_OUTPUT_HANDLE)) {
  DWORD mode = 0;
  console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE &&
             ::GetConsoleMode(handle_, &mode) != 0;
  if (!console_) return;
  const DWORD wanted = mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  if (wanted == mode) {
    terminal_ = true;
  } else if (::SetConsoleMode(handle_, wanted) != 0) {
    savedMode_ = mode;
    terminal_ = true;
  }
}

StandardOutputSink::~StandardOutputSink() {
  if (savedMode_) ::SetConsoleMode(handle_, *savedMode_);
}

HostStatus StandardOutputSink::write(std::string_view bytes) {
  if (writeUtf8(handle_, console_, bytes, unfinished_)) return HostStatus::success(Done{});
  return refusedWithLastError<Done>();
}

std::unique_ptr<ConsoleKeyboard> ConsoleKeyboard::open() {
  HANDLE handle =
      ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::unique_ptr<ConsoleKeyboard>(new ConsoleKeyboard(handle));
}

ConsoleKeyboard::~ConsoleKeyboard() { ::CloseHandle(handle_); }

std::optional<char> ConsoleKeyboard::waitForKey() {
  while (!stopAsked) {
    const DWORD ready = ::WaitForSingleObject(handle_, kKeyWaitMilliseconds);
    if (ready == WAIT_TIMEOUT) continue;
    if (ready != WAIT_OBJECT_0) return std::nullopt;
    INPUT_RECORD record{};
    DWORD got = 0;
    if (::ReadConsoleInputW(handle_, &record, 1, &got) == 0) return std::nullopt;
    if (got == 0 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const wchar_t typed = record.Event.KeyEvent.uChar.UnicodeChar;
    if (typed != 0 && typed < 0x80) return static_cast<char>(typed);
  }
  return std::nullopt;
}

WindowsViewerHost::WindowsViewerHost() : input_(::GetStdHandle(STD_INPUT_HANDLE), false) {
  ::SetConsoleCtrlHandler(noteStop, TRUE);
}

HostResult<std::unique_ptr<ByteSource>> WindowsViewerHost::openFile(const std::string& path) {
  using Opened = HostResult<std::unique_ptr<ByteSource>>;
  const std::optional<std::wstring> name = wideName(path);
  if (!name) return Opened::failure(HostError::notFound);
  const DWORD attributes = ::GetFileAttributesW(name->c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Opened::failure(HostError::isADirectory);
  }
  HANDLE handle = ::CreateFileW(name->c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return Opened::failureOf(refusedWithLastError<Done>());
  }
  return Opened::success(std::make_unique<HandleSource>(handle, true));
}

PauseKeyboard* WindowsViewerHost::keyboard() {
  if (!keyboardOpened_) {
    keyboard_ = ConsoleKeyboard::open();
    keyboardOpened_ = true;
  }
  return keyboard_.get();
}

std::optional<std::string> WindowsViewerHost::environmentValue(const std::string& name) {
  const std::optional<std::wstring> wide = wideName(name);
  if (!wide) return std::nullopt;
  const DWORD size = ::GetEnvironmentVariableW(wide->c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(wide->c_str(), value.data(), size);
  value.resize(length);
  return utf8Name(value);
}

bool WindowsViewerHost::stopRequested() { return stopAsked; }

std::vector<std::string> viewerArguments() {
  int count = 0;
  LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (words == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(utf8Name(words[i]));
  ::LocalFree(words);
  return arguments;
}

}  // namespace kembrix
