#include "platform/break_signal.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "platform/mutex.h"

namespace kembrix {

namespace {

std::atomic<bool> breakRequested{false};
std::atomic<unsigned long> latestEvent{~0UL};  // none yet
// Set while no run is going on: a closing window's handler then has
// nothing to wait for. A manual-reset event, made once and kept until exit.
HANDLE runOver = nullptr;

// How long a closing window's handler holds the process at most: Windows
// ends it anyway five seconds after the event.
constexpr DWORD kClosingGrace = 4500;
// How often the resize watcher looks at the window.
constexpr auto kResizeLook = std::chrono::milliseconds(200);

BOOL WINAPI onControlEvent(DWORD event) {
  BreakSignal::noteRequest(static_cast<int>(event));
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // The window is closing (or the user leaving): Windows ends the process
  // when this returns, so the run, which acts on the request within half a
  // second, is given the time to remove its new file and close.
  if (runOver == nullptr || ::WaitForSingleObject(runOver, kClosingGrace) == WAIT_FAILED) {
    ::Sleep(kClosingGrace);
  }
  return TRUE;
}

struct WindowShape {
  int rows = 0;
  int columns = 0;
  int bufferRows = 0;
  int bufferColumns = 0;
  bool operator==(const WindowShape&) const = default;
};

WindowShape windowShape() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &info) == 0) return {};
  return WindowShape{info.srWindow.Bottom - info.srWindow.Top + 1,
                     info.srWindow.Right - info.srWindow.Left + 1, info.dwSize.Y, info.dwSize.X};
}

}  // namespace

BreakSignal::BreakSignal() {
  if (runOver == nullptr) runOver = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::ResetEvent(runOver);
  breakRequested = false;
  // Ctrl+C may have been turned off for this process by its parent; the
  // break key is the sysop's way out, so it is turned on again.
  ::SetConsoleCtrlHandler(nullptr, FALSE);
  ::SetConsoleCtrlHandler(onControlEvent, TRUE);
}

BreakSignal::~BreakSignal() { ::SetEvent(runOver); }

void BreakSignal::noteRequest(int hostEvent) {
  latestEvent = static_cast<unsigned long>(hostEvent);
  breakRequested = true;
}

bool BreakSignal::takeRequest() { return breakRequested.exchange(false); }

bool BreakSignal::pending() { return breakRequested.load(); }

std::string BreakSignal::latestSignalWords() {
  switch (latestEvent.load()) {
    case CTRL_C_EVENT:
      return "Ctrl+C";
    case CTRL_BREAK_EVENT:
      return "Ctrl+Break";
    case CTRL_CLOSE_EVENT:
      return "the console window closing";
    case CTRL_LOGOFF_EVENT:
      return "the user logging off";
    case CTRL_SHUTDOWN_EVENT:
      return "Windows shutting down";
    default:
      return "a break request";
  }
}

// Windows has no job control to take: a thread of its own looks at the
// window's size and tells the listener when it changed.
struct JobControlSignals::Watch {
  explicit Watch(JobControlListener& to) : listener(to) {}
  void watch();

  JobControlListener& listener;
  Mutex mutex;
  std::condition_variable wake;
  bool ending KEMBRIX_GUARDED_BY(mutex) = false;
  std::thread thread;
};

JobControlSignals::JobControlSignals(JobControlListener& listener)
    : watch_(std::make_unique<Watch>(listener)) {
  Watch& w = *watch_;
  w.thread = std::thread([&w] { w.watch(); });
}

JobControlSignals::~JobControlSignals() {
  {
    MutexLock lock(watch_->mutex);
    watch_->ending = true;
  }
  watch_->wake.notify_all();
  watch_->thread.join();
}

void JobControlSignals::Watch::watch() {
  WindowShape last = windowShape();
  MutexLock lock(mutex);
  while (!ending) {
    // Woken early or not, the window is looked at again.
    lock.waitFor(wake, kResizeLook);
    if (ending) break;
    const WindowShape now = windowShape();
    if (now == last) continue;
    last = now;
    lock.unlock();
    listener.resized();
    lock.lock();
  }
}

}  // namespace kembrix
