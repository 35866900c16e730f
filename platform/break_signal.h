#pragma once

#include <memory>
#include <string>

#include "platform/job_control_listener.h"

namespace kembrix {

// The break key's watcher: installs the host's handler for a break request
// and only notes the request; the console acts on it. The handler stays
// installed until the process exits, also after the watcher is gone: a
// break that arrives while the run ends must not end a process whose files
// are already closed and whose exit status is 0.
//
// On POSIX the requests are SIGINT (Ctrl+C), SIGTERM and SIGHUP, noted in a
// lock-free atomic flag (the watch of a hung run reads it from a thread of
// its own), unless the process was started with one ignored (nohup), which
// then stays ignored; SIGPIPE and SIGXFSZ are ignored, so a closed output
// pipe or a file-size limit turns into a failed write (reported) rather
// than a kill. On Windows they are the console's control events: Ctrl+C,
// Ctrl+Break, and the window closing, the user logging off or Windows
// shutting down, for which the handler holds the process until the run is
// over (the watcher is gone), for a little less than the five seconds
// Windows grants.
class BreakSignal {
 public:
  BreakSignal();
  // Tells a closing window's handler that the run is over (Windows). Not
  // defaulted here, since the Windows one does that work:
  ~BreakSignal();  // NOLINT(performance-trivially-destructible)
  BreakSignal(const BreakSignal&) = delete;
  BreakSignal& operator=(const BreakSignal&) = delete;

  // Tests and clears the request in one step.
  static bool takeRequest();
  // Whether a request waits, leaving it in place.
  static bool pending();
  // What the latest request came from, in words ("SIGINT (Ctrl+C)",
  // "Ctrl+Break").
  static std::string latestSignalWords();
  // Notes a request as the handler does for the host's `hostEvent` (a
  // signal number, a console control event): the handler's own way in,
  // open to tests.
  static void noteRequest(int hostEvent);
};

// Job control and resizes, on a thread of their own: the main thread may be
// busy for long stretches (reading a large listing) with no screen output,
// and they must take effect at once. The listener is called from that
// thread. Construct it in the main thread before any other thread starts,
// inside the listener's lifetime; the destructor ends the thread.
//
// On POSIX SIGTSTP, SIGCONT and SIGWINCH are blocked in every thread and
// taken with sigwait; there is no signal handler for them. To stop, the
// thread raises SIGTSTP with its default action (the shell sees an ordinary
// stop), and on waking calls continued() whether or not a SIGCONT is
// reported (an orphaned job is never stopped at all). The destructor
// unblocks the three signals, so a Ctrl+Z after the listener was done stops
// the process the ordinary way; an inherited SIG_IGN for SIGTSTP is
// respected. Windows has no job control: the thread looks at the console
// window's size and reports a change as resized().
//
// Throws std::system_error when no thread can be had.
class JobControlSignals {
 public:
  explicit JobControlSignals(JobControlListener& listener);
  ~JobControlSignals();
  JobControlSignals(const JobControlSignals&) = delete;
  JobControlSignals& operator=(const JobControlSignals&) = delete;

 private:
  // The watching thread and what it needs, in the host's own terms.
  struct Watch;
  std::unique_ptr<Watch> watch_;
};

}  // namespace kembrix
