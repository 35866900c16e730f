#pragma once

#include <csignal>

// The break key's watcher: installs the handler for SIGINT (Ctrl+C), SIGTERM
// and SIGHUP. The handler only notes the request; the console acts on it.
// SIGPIPE and SIGXFSZ are ignored, so a closed output pipe or a file-size
// limit turns into a failed write (reported) rather than a kill.
//
// The handlers stay installed until the process exits, also after the
// watcher is gone: a break that arrives while the run is ending must not kill
// a process whose files are already closed and whose exit status is 0.
class BreakSignal {
 public:
  BreakSignal();
  BreakSignal(const BreakSignal&) = delete;
  BreakSignal& operator=(const BreakSignal&) = delete;

  // Tests and clears the request in one step.
  static bool takeRequest();
  // The signal number of the latest break request; 0 before any.
  static int latestSignal();
};
