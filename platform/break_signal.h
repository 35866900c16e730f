#pragma once

#include <csignal>

// The break key's watcher for one run: installs the handler for SIGINT
// (Ctrl+C), SIGTERM and SIGHUP, and restores the handlers it found when it is
// destroyed. The handler only notes the request; the console acts on it.
// SIGPIPE is ignored for the same span, so a closed output pipe cannot kill
// the run before its files are closed.
class BreakSignal {
 public:
  BreakSignal();
  ~BreakSignal();
  BreakSignal(const BreakSignal&) = delete;
  BreakSignal& operator=(const BreakSignal&) = delete;

  // Tests and clears the request in one step.
  static bool takeRequest();

 private:
  struct sigaction oldInterrupt_ {};
  struct sigaction oldTerminate_ {};
  struct sigaction oldHangUp_ {};
  struct sigaction oldPipe_ {};
};
