#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/job_control_listener.h"

namespace kembrix {

// The break key's watcher on Windows: a console control handler that takes
// Ctrl+C and Ctrl+Break, and the console window closing, the user logging
// off or Windows shutting down, and only notes the request; the console
// acts on it. Windows ends the process as soon as the handler returns from
// one of the last three, so for those the handler holds the process until
// the run is over (the watcher is gone: every file closed, the new list
// removed, the console put back), for at most a little less than the five
// seconds Windows grants.
//
// The handler stays installed until the process exits, also after the
// watcher is gone: a break that arrives while the run ends must not end a
// process whose files are already closed.
class BreakSignal {
 public:
  BreakSignal();
  // Tells a closing window's handler that the run is over.
  ~BreakSignal();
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

// A Windows console has no job control: nothing stops the process. What it
// shares with a terminal is the resize: the console tells of one only
// through its input queue, which is the shell's and never read here, so a
// thread of its own looks at the window's size a few times a second and
// calls the listener's resized() when it changed (not when the window only
// scrolled). Construct it in the main thread within the listener's
// lifetime; the destructor ends the thread. A thread that cannot be had
// throws std::system_error.
class JobControlSignals {
 public:
  explicit JobControlSignals(JobControlListener& listener);
  ~JobControlSignals();
  JobControlSignals(const JobControlSignals&) = delete;
  JobControlSignals& operator=(const JobControlSignals&) = delete;

 private:
  void watch();

  JobControlListener& listener_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace kembrix
