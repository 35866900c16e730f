/*
 * Gives the viewer its Windows input, output, keyboard, environment and arguments behind the
 * host-neutral interfaces. ProcessViewerHost keeps its devices in one Devices object, which sets
 * up the console on construction and puts its mode back on destruction. Files and standard input
 * are both read through HandleSource, while output goes through StandardOutputSink. A console
 * control handler running on another thread sets one process-wide flag, which stopRequested
 * reports and the keyboard wait polls. Failed Windows calls on files and output become HostResult
 * refusals built from the last error, so no other call may come between.
 */
#include "platform/viewer_host.h"

#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <atomic>

#include "platform/standard_error.h"
#include "platform/windows/console_text.h"
#include "platform/windows/windows_errors.h"
#include "platform/windows/windows_names.h"

namespace kembrix {

namespace {

// Atomic because Windows runs the handler on a thread of its own. Nothing here clears it, so a
// stop once asked stays asked.
std::atomic<bool> stopAsked{false};

// TRUE marks the event as handled; otherwise Ctrl+C or Ctrl+Break would go on to the default
// handler, which ends the process before the console mode is put back.
BOOL WINAPI noteStop(DWORD /*event*/) {
  stopAsked = true;
  return TRUE;
}

// Bounds how long a stop can go unnoticed while waitForKey is waiting.
constexpr DWORD kKeyWaitMilliseconds = 100;

// A Windows handle read in order (a file, a pipe, standard input); a pipe
// whose writer has gone reads as the end. Closes a handle it owns.
class HandleSource : public ByteSource {
 public:
  HandleSource(HANDLE handle, bool owned) : handle_(handle), owned_(owned) {}
  ~HandleSource() override;
  HandleSource(const HandleSource&) = delete;
  HandleSource& operator=(const HandleSource&) = delete;

  HostResult<std::size_t> read(std::span<char> buffer) override;

 private:
  HANDLE handle_;
  bool owned_;
};

// Standard output: UTF-8 shown as UTF-16 on a console, bytes as they are to
// a file or a pipe; a refusal is reported. On a console it turns on the
// virtual-terminal sequences for its lifetime and puts the mode back.
class StandardOutputSink : public ByteSink {
 public:
  StandardOutputSink();
  ~StandardOutputSink() override;
  StandardOutputSink(const StandardOutputSink&) = delete;
  StandardOutputSink& operator=(const StandardOutputSink&) = delete;

  HostStatus write(std::string_view bytes) override;
  // A console that takes the sequences.
  bool isTerminal() const { return terminal_; }

 private:
  HANDLE handle_;
  bool console_ = false;
  bool terminal_ = false;
  std::optional<DWORD> savedMode_;
  // Passed by reference to writeUtf8 on each write, so what is left here carries over to the next
  // call.
  std::string unfinished_;
};

// The console's keyboard (CONIN$) for the pause: one key press at a time,
// whatever the console's line mode.
class ConsoleKeyboard : public PauseKeyboard {
 public:
  // Nothing when the process has no console.
  static std::unique_ptr<ConsoleKeyboard> open();
  ~ConsoleKeyboard() override;
  ConsoleKeyboard(const ConsoleKeyboard&) = delete;
  ConsoleKeyboard& operator=(const ConsoleKeyboard&) = delete;

  std::optional<char> waitForKey() override;

 private:
  explicit ConsoleKeyboard(HANDLE handle) : handle_(handle) {}
  HANDLE handle_;
};

HandleSource::~HandleSource() {
  if (owned_) ::CloseHandle(handle_);
}

HostResult<std::size_t> HandleSource::read(std::span<char> buffer) {
  DWORD got = 0;
  // Capped at 1 MiB so the cast to DWORD cannot truncate: a 3 MiB buffer gets at most 1048576
  // bytes per call, and a short count alone does not mean the end.
  const auto wanted = static_cast<DWORD>(buffer.size() < (1U << 20) ? buffer.size() : (1U << 20));
  if (::ReadFile(handle_, buffer.data(), wanted, &got, nullptr) == 0) {
    // A closed pipe is a failure to ReadFile but the end of input to the caller, which sees it as
    // zero bytes.
    if (::GetLastError() == ERROR_BROKEN_PIPE) return HostResult<std::size_t>::success(0);
    return refusedWithLastError<std::size_t>();
  }
  return HostResult<std::size_t>::success(got);
}

StandardOutputSink::StandardOutputSink() : handle_(::GetStdHandle(STD_OUTPUT_HANDLE)) {
  DWORD mode = 0;
  // GetConsoleMode succeeds only on a console, so a file, a pipe or an absent output leaves both
  // flags false.
  console_ = handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE &&
             ::GetConsoleMode(handle_, &mode) != 0;
  if (!console_) return;
  const DWORD wanted = mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  // With the flags already on there is nothing to restore, so savedMode_ stays empty. Otherwise a
  // mode of 3 becomes 7, and 3 is saved for the destructor. If the console refuses, it is still
  // written to as a console but isTerminal is false.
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
  // CONIN$ reaches the console even when standard input is redirected, so a pause works while the
  // text comes from a pipe.
  HANDLE handle =
      ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  return std::unique_ptr<ConsoleKeyboard>(new ConsoleKeyboard(handle));
}

ConsoleKeyboard::~ConsoleKeyboard() { ::CloseHandle(handle_); }

// Returns nothing on a stop or a failed console call. The wait is cut into short slices so that
// the loop condition is tested again even if no key comes.
std::optional<char> ConsoleKeyboard::waitForKey() {
  while (!stopAsked) {
    const DWORD ready = ::WaitForSingleObject(handle_, kKeyWaitMilliseconds);
    if (ready == WAIT_TIMEOUT) continue;
    if (ready != WAIT_OBJECT_0) return std::nullopt;
    INPUT_RECORD record{};
    DWORD got = 0;
    if (::ReadConsoleInputW(handle_, &record, 1, &got) == 0) return std::nullopt;
    // Key releases, mouse moves and window changes also make the handle ready; they are consumed
    // and the wait goes on.
    if (got == 0 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
    const wchar_t typed = record.Event.KeyEvent.uChar.UnicodeChar;
    // Shift and arrow keys carry character 0, and one beyond ASCII, such as U+00E9, would not fit
    // the single char; both are passed over.
    if (typed != 0 && typed < 0x80) return static_cast<char>(typed);
  }
  return std::nullopt;
}

}  // namespace

struct ProcessViewerHost::Devices {
  HandleSource input{::GetStdHandle(STD_INPUT_HANDLE), false};
  StandardOutputSink output;
  StandardError error;
  std::unique_ptr<ConsoleKeyboard> keyboard;
  // Tells "not tried yet" from "tried, and there is no console", since keyboard is null in both
  // cases.
  bool keyboardOpened = false;
};

ProcessViewerHost::ProcessViewerHost() : devices_(std::make_unique<Devices>()) {
  ::SetConsoleCtrlHandler(noteStop, TRUE);
}

// Defaulted here, where Devices is complete, as the unique_ptr needs to delete it.
ProcessViewerHost::~ProcessViewerHost() = default;

HostResult<std::unique_ptr<ByteSource>> ProcessViewerHost::openFile(const std::string& path) {
  using Opened = HostResult<std::unique_ptr<ByteSource>>;
  const std::optional<std::wstring> name = wideName(path);
  if (!name) return Opened::failure(HostError::notFound);
  const DWORD attributes = ::GetFileAttributesW(name->c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so it must be ruled out before the directory bit is
  // tested. Directories are caught here because CreateFileW would refuse them as access denied;
  // other failures are left for it to report.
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

ByteSource& ProcessViewerHost::standardInput() { return devices_->input; }

ByteSink& ProcessViewerHost::standardOutput() { return devices_->output; }

DiagnosticChannel& ProcessViewerHost::standardError() { return devices_->error; }

bool ProcessViewerHost::outputIsTerminal() { return devices_->output.isTerminal(); }

PauseKeyboard* ProcessViewerHost::keyboard() {
  if (!devices_->keyboardOpened) {
    devices_->keyboard = ConsoleKeyboard::open();
    devices_->keyboardOpened = true;
  }
  return devices_->keyboard.get();
}

std::optional<std::string> ProcessViewerHost::environmentValue(const std::string& name) {
  const std::optional<std::wstring> wide = wideName(name);
  if (!wide) return std::nullopt;
  // This size counts the closing null, the second call's length does not: a four-letter value
  // gives 5, then 4, and resize drops the null. A variable set to nothing gives 1, so it is told
  // apart from an unset one, which gives 0.
  const DWORD size = ::GetEnvironmentVariableW(wide->c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(wide->c_str(), value.data(), size);
  value.resize(length);
  return utf8Name(value);
}

bool ProcessViewerHost::stopRequested() { return stopAsked; }

std::vector<std::string> viewerArguments(int /*argc*/, char** /*argv*/) {
  int count = 0;
  LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (words == nullptr) return arguments;
  // Starts at 1 to leave out the program's own name. The words share one block, so a single
  // LocalFree releases them after the copies are made.
  for (int i = 1; i < count; ++i) arguments.push_back(utf8Name(words[i]));
  ::LocalFree(words);
  return arguments;
}

}  // namespace kembrix
