#include "platform/caller_relay.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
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

// Reaps the child if it has ended, and then ends as it did.
void endIfChildEnded(pid_t child) {
  int status = 0;
  pid_t reaped = 0;
  do {
    reaped = ::waitpid(child, &status, WNOHANG);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == child && (WIFEXITED(status) || WIFSIGNALED(status))) endAs(status);
  // No child to wait for: only another waiter could have taken it, and the
  // split leaves none. Not a success that nobody saw.
  if (reaped < 0) ::_exit(EXIT_FAILURE);
}

void act(int signal, const siginfo_t& info, pid_t child, bool beforeTheChild) {
  switch (relayActionFor(described(signal, info, child, beforeTheChild))) {
    case RelayAction::passOn:
      ::kill(child, signal);
      break;
    case RelayAction::lookAtChild:
      endIfChildEnded(child);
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
[[noreturn]] void waitForChild(pid_t child, const sigset_t& waited) {
  // Those already waiting came before the child existed, or with it. (A
  // SIGCHLD among them is looked at as any other: it stays blocked until
  // taken, so none is missed.)
  const struct timespec now {};
  for (;;) {
    siginfo_t info{};
    const int signal = ::sigtimedwait(&waited, &info, &now);
    if (signal < 0) break;
    act(signal, info, child, true);
  }
  for (;;) {
    siginfo_t info{};
    const int signal = ::sigwaitinfo(&waited, &info);
    if (signal > 0) act(signal, info, child, false);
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

void splitFromCaller() {
  const sigset_t passedOn = passedOnSignals();
  sigset_t waited = passedOn;
  sigaddset(&waited, SIGCHLD);
  sigaddset(&waited, reportSignal());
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
  if (child > 0) waitForChild(child, waited);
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
