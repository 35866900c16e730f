#include "platform/windows/break_signal.h"

#include <windows.h>

#include <atomic>

namespace kembrix {

namespace {

std::atomic<bool> breakRequested{false};
std::atomic<unsigned long> latestEvent{~0UL};  // none yet

// How long a closing console window's handler holds the process: Windows
// ends it anyway after five seconds.
constexpr DWORD kClosingGrace = 3000;

BOOL WINAPI onControlEvent(DWORD event) {
  BreakSignal::noteControlEvent(event);
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  // The window is closing (or the user leaving): Windows ends the process
  // when this returns, so the run is given time to end first.
  ::Sleep(kClosingGrace);
  return TRUE;
}

}  // namespace

BreakSignal::BreakSignal() {
  breakRequested = false;
  // Ctrl+C may have been turned off for this process by its parent; the
  // break key is the sysop's way out, so it is turned on again.
  ::SetConsoleCtrlHandler(nullptr, FALSE);
  ::SetConsoleCtrlHandler(onControlEvent, TRUE);
}

void BreakSignal::noteControlEvent(unsigned long event) {
  latestEvent = event;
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

}  // namespace kembrix
