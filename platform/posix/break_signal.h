#pragma once

#include <atomic>
#include <csignal>
#include <string>
#include <thread>

#include "platform/job_control_listener.h"

namespace kembrix {

// All of the process's signal handling.
//
// BreakSignal, the break key's watcher: installs the handler for SIGINT
// (Ctrl+C), SIGTERM and SIGHUP. The handler only notes the request in a
// lock-free atomic flag; the console acts on it. SIGPIPE and SIGXFSZ are ignored,
// so a closed output pipe or a file-size limit turns into a failed write
// (reported) rather than a kill.
//
// The handlers stay installed until the process exits, also after the
// watcher is gone: a break that arrives while the run ends must not kill a
// process whose files are already closed and whose exit status is 0.
class BreakSignal {
 public:
  BreakSignal();
  BreakSignal(const BreakSignal&) = delete;
  BreakSignal& operator=(const BreakSignal&) = delete;

  // Tests and clears the request in one step.
  static bool takeRequest();
  // Whether a request waits, leaving it in place.
  static bool pending();
  // The signal number of the latest break request; 0 before any.
  static int latestSignal();
  // What the latest request came from, in words ("SIGINT (Ctrl+C)").
  static std::string latestSignalWords();
};

// Job control on a thread of its own. The main thread may be busy for long
// stretches (reading a large listing) with no screen output, and Ctrl+Z or a
// resize must take effect at once, so SIGTSTP, SIGCONT and SIGWINCH are
// blocked in every thread and taken with sigwait by this thread, which calls
// the listener; there is no signal handler for them. To stop, the thread
// raises SIGTSTP with its default action (the shell sees an ordinary stop),
// and on waking calls continued() whether or not a SIGCONT is reported (an
// orphaned job is never stopped at all).
//
// Construct it in the main thread before any other thread starts. It lives
// inside the listener's lifetime; its destructor ends the thread and then
// unblocks the three signals, so a Ctrl+Z that came after the listener was
// done stops the process the ordinary way. An inherited SIG_IGN for SIGTSTP
// is respected: that signal is then left alone.
class JobControlSignals {
 public:
  explicit JobControlSignals(JobControlListener& listener);
  ~JobControlSignals();
  JobControlSignals(const JobControlSignals&) = delete;
  JobControlSignals& operator=(const JobControlSignals&) = delete;

 private:
  void watch();
  void stopProcess();

  JobControlListener& listener_;
  sigset_t watched_;
  sigset_t previousMask_;
  std::atomic<bool> ending_{false};
  std::thread thread_;
};

}  // namespace kembrix
