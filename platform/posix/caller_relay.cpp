#include "platform/caller_relay.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace kembrix {

namespace {

// Set in the child at the split, before any thread starts; read only after.
pid_t waitingParent = 0;
sigset_t maskBeforeSplit;

// The child tells its status with the first real-time signal and its value:
// it needs no descriptor, which the run may be short of, and no handler.
int reportSignal() { return SIGRTMIN; }

// Every signal a caller may send to end a run that a handler can take (the
// faults a program raises on itself stay the parent's own), and the two the
// run ignores: the child does with each what the one process did.
sigset_t passedOnSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                           SIGPROF, SIGXCPU, SIGXFSZ, SIGPIPE}) {
    sigaddset(&set, signal);
  }
#if defined(SIGPWR)
  sigaddset(&set, SIGPWR);
#endif
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&set, signal);
  return set;
}

bool sentByAProcess(const siginfo_t& info) {
  if (info.si_code == SI_USER || info.si_code == SI_QUEUE) return true;
#if defined(SI_TKILL)
  if (info.si_code == SI_TKILL) return true;
#endif
  return false;
}

RelayedSignal described(int signal, const siginfo_t& info, pid_t child, bool beforeTheChild) {
  RelayedSignal relayed;
  if (signal == SIGCHLD) {
    relayed.kind = RelayedSignal::Kind::childChanged;
  } else if (signal == reportSignal()) {
    relayed.kind = RelayedSignal::Kind::report;
  } else if (signal == SIGTSTP) {
    relayed.kind = RelayedSignal::Kind::stop;
  }
  relayed.sentByAProcess = sentByAProcess(info);
  relayed.fromTheChild = relayed.sentByAProcess && info.si_pid == child;
  relayed.beforeTheChild = beforeTheChild;
  return relayed;
}

void setAction(int signal, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, previous);
}

// Ends this process as the child ended.
[[noreturn]] void endAs(int status) {
  if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
  const int signal = WTERMSIG(status);
  // The child's core file, if it left one, is the one worth keeping.
  struct rlimit noCore {};
  ::setrlimit(RLIMIT_CORE, &noCore);
  setAction(signal, SIG_DFL, nullptr);
  ::kill(::getpid(), signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::_exit(128 + signal);  // a signal whose default action is not to end
}

// The waiting parent's view of the run: its child, the signals it takes,
// and how long it waits for the child to stop at Ctrl+Z.
struct Relay {
  pid_t child = 0;
  sigset_t waited{};
  std::int64_t stopWaitNs = 0;
};

// Waits for a change of the child's (`options` for waitpid, WNOHANG among
// them) and ends this process as the child did if it has ended. No child
// to wait for: only another waiter could have taken it, and the split
// leaves none; not a success that nobody saw.
int childChange(pid_t child, int options) {
  int status = 0;
  pid_t reaped = 0;
  do {
    reaped = ::waitpid(child, &status, options);
  } while (reaped < 0 && errno == EINTR);
  if (reaped < 0) ::_exit(EXIT_FAILURE);
  if (reaped == child && (WIFEXITED(status) || WIFSIGNALED(status))) endAs(status);
  return reaped == child ? status : -1;
}

// The signal the child has stopped by since this was last asked, 0 when it
// has not (it ends this process as the child ended, if it has). A going on
// since is taken too, so that stopWithChild sees only the one after its
// own stop.
int childStopSignal(pid_t child) {
  const int status = childChange(child, WNOHANG | WUNTRACED | WCONTINUED);
  return status >= 0 && WIFSTOPPED(status) ? WSTOPSIG(status) : 0;
}

// Stops this process by `signal`, so that the shell sees the job stopped.
// With `childStopped` (the stop follows the child's), the child goes on
// once this process goes on: a SIGCONT that reached this process alone
// (kill -CONT PID) has not reached the child, and one the group had (fg)
// is not sent again, since the child's going on shows as its change. A
// child that had not stopped is left alone: it may stop in the meantime,
// late, and that stop is followed in turn (lookAtChild).
void stopWithChild(pid_t child, int signal, bool childStopped) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, signal);
  ::kill(::getpid(), signal);
  // Its action is the default one: let through, it stops the process before
  // the unblock returns (SIGTSTP is held; the others are not).
  ::pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  if (signal == SIGTSTP) ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  if (!childStopped) return;
  const int status = childChange(child, WNOHANG | WCONTINUED);
  if (status < 0 || !WIFCONTINUED(status)) ::kill(child, SIGCONT);
}

std::int64_t monotonicNs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void act(const Relay& relay, int signal, const siginfo_t& info, bool beforeTheChild);

// The shell reports a stop once its own child, the parent, stops: only
// after the run has stopped is the terminal the shell's again. A child
// that does not stop in time (a host call holding its terminal's lock)
// does not keep Ctrl+Z from stopping the job; if it stops later, that
// stop is followed as any other (lookAtChild).
void stopAfterChild(const Relay& relay) {
  const std::int64_t deadline = monotonicNs() + relay.stopWaitNs;
  int stoppedBy = 0;
  while ((stoppedBy = childStopSignal(relay.child)) == 0) {
    const std::int64_t left = deadline - monotonicNs();
    if (left <= 0) break;
    struct timespec wait {};
    wait.tv_sec = static_cast<time_t>(left / 1'000'000'000);
    wait.tv_nsec = static_cast<long>(left % 1'000'000'000);
    siginfo_t info{};
    const int signal = ::sigtimedwait(&relay.waited, &info, &wait);
    // The child's change is looked at above; another stop is this one.
    if (signal < 0 || signal == SIGCHLD || signal == SIGTSTP) continue;
    act(relay, signal, info, false);
  }
  stopWithChild(relay.child, stoppedBy != 0 ? stoppedBy : SIGTSTP, stoppedBy != 0);
}

void act(const Relay& relay, int signal, const siginfo_t& info, bool beforeTheChild) {
  switch (relayActionFor(described(signal, info, relay.child, beforeTheChild))) {
    case RelayAction::passOn:
      ::kill(relay.child, signal);
      break;
    case RelayAction::passOnAndStopAfterChild:
      ::kill(relay.child, signal);
      stopAfterChild(relay);
      break;
    case RelayAction::stopAfterChild:
      stopAfterChild(relay);
      break;
    case RelayAction::lookAtChild:
      // Ended: this process ends as it did. Stopped (by a stop of its own,
      // SIGTTOU, SIGSTOP, or its Ctrl+Z after the wait above gave up): the
      // job is stopped, so this process stops too.
      if (const int stoppedBy = childStopSignal(relay.child)) {
        stopWithChild(relay.child, stoppedBy, true);
      }
      break;
    case RelayAction::endAsReported:
      // The child is stuck in the host; it ends by itself once let go.
      ::_exit(info.si_value.sival_int & 0xff);
    case RelayAction::leave:
      break;
  }
}

// The parent's whole life: every signal it waits for stays blocked and is
// taken here in turn, so it needs no handler.
[[noreturn]] void waitForChild(const Relay& relay) {
  // Those already waiting came before the child existed, or with it. (A
  // SIGCHLD among them is looked at as any other: it stays blocked until
  // taken, so none is missed.)
  const struct timespec now {};
  for (;;) {
    siginfo_t info{};
    const int signal = ::sigtimedwait(&relay.waited, &info, &now);
    if (signal < 0) break;
    act(relay, signal, info, true);
  }
  for (;;) {
    siginfo_t info{};
    const int signal = ::sigwaitinfo(&relay.waited, &info);
    if (signal > 0) act(relay, signal, info, false);
  }
}

// Descriptors that the run opened are close-on-exec, every one; those
// without the flag came from the caller.
void closeInheritedDescriptors() {
  std::vector<int> inherited;
  if (DIR* open = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(open);
    while (const struct dirent* entry = ::readdir(open)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0' || fd <= 2 || fd == own) continue;
      const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
      if (flags >= 0 && (flags & FD_CLOEXEC) == 0) inherited.push_back(static_cast<int>(fd));
    }
    ::closedir(open);
  } else {
    // No /proc: the descriptors a caller commonly passes.
    for (int fd = 3; fd < 1024; ++fd) {
      const int flags = ::fcntl(fd, F_GETFD);
      if (flags >= 0 && (flags & FD_CLOEXEC) == 0) inherited.push_back(fd);
    }
  }
  for (const int fd : inherited) ::close(fd);
}

}  // namespace

void splitFromCaller(std::chrono::milliseconds childStopWait) {
  const sigset_t passedOn = passedOnSignals();
  sigset_t waited = passedOn;
  sigaddset(&waited, SIGCHLD);
  sigaddset(&waited, reportSignal());
  // Ctrl+Z is the parent's to time (stopAfterChild), unless the caller
  // has it ignored, as the run then does too.
  struct sigaction stopAction {};
  if (::sigaction(SIGTSTP, nullptr, &stopAction) == 0 && stopAction.sa_handler != SIG_IGN) {
    sigaddset(&waited, SIGTSTP);
  }
  sigset_t before;
  if (::pthread_sigmask(SIG_BLOCK, &waited, &before) != 0) return;
  // An inherited SIG_IGN for SIGCHLD would have the child reaped unseen.
  struct sigaction childAction {};
  setAction(SIGCHLD, SIG_DFL, &childAction);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    ::sigaction(SIGCHLD, &childAction, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return;
  }
  if (child > 0) {
    Relay relay;
    relay.child = child;
    relay.waited = waited;
    relay.stopWaitNs = std::chrono::nanoseconds(childStopWait).count();
    waitForChild(relay);
  }
  ::sigaction(SIGCHLD, &childAction, nullptr);
  waitingParent = parent;
  maskBeforeSplit = before;
#if defined(__linux__)
  // A parent killed outright (SIGKILL) takes the run with it, as before.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::kill(::getpid(), SIGKILL);
#endif
}

void acceptHeldSignals() {
  if (waitingParent != 0) ::pthread_sigmask(SIG_SETMASK, &maskBeforeSplit, nullptr);
}

void releaseCaller(int status) {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    ::close(null);
  }
  closeInheritedDescriptors();
#if defined(__linux__)
  // The parent's end from here is the caller let go, not a kill of the run.
  ::prctl(PR_SET_PDEATHSIG, 0);
#endif
  // A parent already gone cannot be told; its pid may be another's by now.
  if (waitingParent != 0 && ::getppid() == waitingParent) {
    union sigval value {};
    value.sival_int = status;
    ::sigqueue(waitingParent, reportSignal(), value);
  }
}

}  // namespace kembrix
