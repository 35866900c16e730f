#pragma once

#include <string>

#include "platform/job_control_listener.h"

namespace kembrix {

// The break key's watcher on Windows: a console control handler that takes
// Ctrl+C and Ctrl+Break, and the console window closing or the user logging
// off, and only notes the request; the console acts on it. For a closing
// window the handler holds the process for a moment before Windows ends it,
// so the run can put the console back on its way out.
//
// The handler stays installed until the process exits, also after the
// watcher is gone: a break that arrives while the run ends must not end a
// process whose files are already closed.
class BreakSignal {
 public:
  BreakSignal();
  BreakSignal(const BreakSignal&) = delete;
  BreakSignal& operator=(const BreakSignal&) = delete;

  // Tests and clears the request in one step.
  static bool takeRequest();
  // Whether a request waits, leaving it in place.
  static bool pending();
  // What the latest request came from, in words ("Ctrl+C").
  static std::string latestSignalWords();
  // Notes a request as the handler does for the control event `event`
  // (CTRL_C_EVENT, ...); the handler's own way in, open to tests.
  static void noteControlEvent(unsigned long event);
};

// A Windows console has no job control: nothing stops the process, and a
// resized window keeps the size read at opening. The watcher only keeps the
// program's shape the same on every host.
class JobControlSignals {
 public:
  explicit JobControlSignals(JobControlListener& /*listener*/) {}
  JobControlSignals(const JobControlSignals&) = delete;
  JobControlSignals& operator=(const JobControlSignals&) = delete;
};

}  // namespace kembrix
