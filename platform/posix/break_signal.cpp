#include "platform/posix/break_signal.h"

#include <pthread.h>

#include <atomic>

namespace kembrix {

namespace {

// Lock-free atomics, not volatile flags: the handler may set them, and the
// watch of a hung run reads them from a thread of its own.
std::atomic<int> breakRequested{0};
std::atomic<int> breakSignalNumber{0};  // the latest break signal
static_assert(std::atomic<int>::is_always_lock_free, "safe to set in a signal handler");

extern "C" void noteBreak(int signal) {
  breakSignalNumber.store(signal, std::memory_order_relaxed);
  breakRequested.store(1, std::memory_order_release);
}

void install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, nullptr);
}

bool inheritedAsIgnored(int signal) {
  struct sigaction current {};
  ::sigaction(signal, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

}  // namespace

BreakSignal::BreakSignal() {
  breakRequested.store(0);
  install(SIGINT, noteBreak);
  install(SIGTERM, noteBreak);
  install(SIGHUP, noteBreak);
  install(SIGPIPE, SIG_IGN);
  install(SIGXFSZ, SIG_IGN);
}

int BreakSignal::latestSignal() { return breakSignalNumber.load(std::memory_order_relaxed); }

std::string BreakSignal::latestSignalWords() {
  switch (latestSignal()) {
    case SIGINT:
      return "SIGINT (Ctrl+C)";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP (the terminal hung up)";
    default:
      return "a break signal";
  }
}

bool BreakSignal::pending() { return breakRequested.load(std::memory_order_acquire) != 0; }

bool BreakSignal::takeRequest() { return breakRequested.exchange(0) != 0; }

JobControlSignals::JobControlSignals(JobControlListener& listener) : listener_(listener) {
  sigemptyset(&watched_);
  if (!inheritedAsIgnored(SIGTSTP)) sigaddset(&watched_, SIGTSTP);
  sigaddset(&watched_, SIGCONT);
  sigaddset(&watched_, SIGWINCH);
  // The thread starts with every signal blocked, so the break handlers keep
  // running on the main thread; the main thread then blocks only these.
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previousMask_);
  try {
    thread_ = std::thread([this] { watch(); });
  } catch (...) {
    // No thread (no memory, no thread left): the break keys must work still.
    ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    throw;
  }
  sigset_t mainMask = previousMask_;
  for (int signal : {SIGTSTP, SIGCONT, SIGWINCH}) {
    if (sigismember(&watched_, signal) == 1) sigaddset(&mainMask, signal);
  }
  ::pthread_sigmask(SIG_SETMASK, &mainMask, nullptr);
}

JobControlSignals::~JobControlSignals() {
  ending_ = true;
  ::pthread_kill(thread_.native_handle(), SIGWINCH);
  thread_.join();
  ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

void JobControlSignals::watch() {
  for (;;) {
    int signal = 0;
    if (::sigwait(&watched_, &signal) != 0) continue;
    if (ending_) return;
    switch (signal) {
      case SIGTSTP:
        listener_.suspending();
        stopProcess();
        listener_.continued();
        break;
      case SIGCONT:
        listener_.continued();
        break;
      default:
        listener_.resized();
        break;
    }
  }
}

void JobControlSignals::stopProcess() {
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  // SIGTSTP's action is the default one (only this thread ever takes it), so
  // letting one through stops the whole process; the unblock returns once
  // the process goes on.
  ::pthread_kill(::pthread_self(), SIGTSTP);
  ::pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);
  ::pthread_sigmask(SIG_BLOCK, &tstp, nullptr);
  // The SIGCONT that woke the process is taken here: continued() follows anyway.
  sigset_t cont;
  sigemptyset(&cont);
  sigaddset(&cont, SIGCONT);
  const struct timespec now {};
  while (::sigtimedwait(&cont, nullptr, &now) == SIGCONT) {
  }
}

}  // namespace kembrix
