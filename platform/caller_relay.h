#pragma once

#include <chrono>

namespace kembrix {

// The process the caller started, kept apart from the one that does the
// run. A host call on a share that stopped answering can hold a process
// past its end: Linux keeps an exiting process until a request already sent
// to a file system's daemon is answered, whatever the signal, SIGKILL
// included. A run whose watch leaves such a call behind must still end for
// its caller (the shell, cron, a supervisor) at once, so on POSIX the
// process splits in two before anything else: the parent only waits and
// passes signals on, the child does the run in the same process group (the
// terminal, job control and the break key see one job, as before).
//
// The parent ends as the child ends: with its exit status, or by the signal
// that killed it (reset to its default action and raised again, without a
// second core file), or with the status the child reports when it lets the
// caller go (releaseCaller). A terminating signal that a process sends to
// the parent (kill PID) is passed on to the child; one the terminal sends
// to the whole group reaches the child by itself and is not passed on. (A
// process that signals the whole group gives the run the same break twice,
// which it takes as one.) A child whose parent is killed is killed too
// (Linux), as the one process was. Ctrl+Z (SIGTSTP, whoever sends it)
// stops the parent only once the child has stopped, or half a second on if
// it has not: the shell reports the stop when the parent stops, and by then
// the run has given the terminal back. Whenever the child is seen stopped,
// later too, the parent stops with it, and when the parent goes on it
// continues a child that the SIGCONT did not reach (kill -CONT PID).
//
// Each host's adapter folder defines these in caller_relay.cpp; the rule
// for a signal is here, apart from the host, so that tests drive it.

// Splits the process. In the parent: waits, ends as above and never
// returns. In the child: returns, with the terminating signals held until
// acceptHeldSignals(). Where the host gives no second process (fork
// refused; Windows, whose processes have no such hold) returns at once with
// nothing changed, and the run goes on in the caller's process. Call first
// in main, before any thread starts and before the run opens anything.
// `childStopWait` bounds the parent's wait for the child to stop at Ctrl+Z
// (tests give their own).
inline constexpr std::chrono::milliseconds kChildStopWait{500};
void splitFromCaller(std::chrono::milliseconds childStopWait = kChildStopWait);

// The run's own signal handlers are in place: the signals held since the
// split, those the parent passed on among them, reach them now. Call before
// any thread starts; does nothing where the process did not split.
void acceptHeldSignals();

// Lets the caller go while a thread of the run is stuck in a host call:
// standard input, output and error become the null device and every other
// descriptor the caller passed on is closed (so a reader of a pipe from the
// run, or a holder of a lock it passed on, is not held), then the parent is
// told `status` and ends with it. The run's own descriptors (close-on-exec,
// every one) stay. The process should end next, with the same status.
void releaseCaller(int status);

// One signal taken by the waiting parent, as the host described it.
struct RelayedSignal {
  // A terminating signal; the child's state changed (it ended, stopped or
  // went on); the signal the child reports its status with; or a request
  // to stop (SIGTSTP).
  enum class Kind { terminating, childChanged, report, stop };
  Kind kind = Kind::terminating;
  bool sentByAProcess = false;  // kill() or sigqueue(); not the terminal nor the kernel
  bool fromTheChild = false;
  bool beforeTheChild = false;  // was already waiting when the child was made
};

enum class RelayAction {
  passOn,         // send it to the child
  lookAtChild,    // reap the child if it has ended, and end as it did
  endAsReported,  // end with the status the report carries
  leave,          // the child has had it already, or it is the child's own
  // Wait for the child to stop, then stop; the first sends it the request.
  passOnAndStopAfterChild,
  stopAfterChild,
};

// What the parent does with `signal`.
RelayAction relayActionFor(const RelayedSignal& signal);

}  // namespace kembrix
