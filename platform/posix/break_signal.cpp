#include "platform/break_signal.h"

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <thread>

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

// A break signal the caller started the program with ignored stays
// ignored: nohup's SIGHUP, the SIGINT of a job a script started with &.
// The caller asked for the run to outlive them.
void installUnlessIgnored(int signal, void (*handler)(int)) {
  if (!inheritedAsIgnored(signal)) install(signal, handler);
}

}  // namespace

BreakSignal::BreakSignal() {
  breakRequested.store(0);
  installUnlessIgnored(SIGINT, noteBreak);
  installUnlessIgnored(SIGTERM, noteBreak);
  installUnlessIgnored(SIGHUP, noteBreak);
  install(SIGPIPE, SIG_IGN);
  install(SIGXFSZ, SIG_IGN);
}

BreakSignal::~BreakSignal() = default;  // the handlers stay: see the header

void BreakSignal::noteRequest(int hostEvent) { noteBreak(hostEvent); }

std::string BreakSignal::latestSignalWords() {
  switch (breakSignalNumber.load(std::memory_order_relaxed)) {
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

// SIGTSTP, SIGCONT and SIGWINCH, blocked in every thread and taken with
// sigwait by a thread of their own.
struct JobControlSignals::Watch {
  explicit Watch(JobControlListener& to) : listener(to) {}
  void watch();
  void stopProcess();

  JobControlListener& listener;
  sigset_t watched{};
  sigset_t previousMask{};
  std::atomic<bool> ending{false};
  std::thread thread;
};

JobControlSignals::JobControlSignals(JobControlListener& listener)
    : watch_(std::make_unique<Watch>(listener)) {
  Watch& w = *watch_;
  sigemptyset(&w.watched);
  if (!inheritedAsIgnored(SIGTSTP)) sigaddset(&w.watched, SIGTSTP);
  sigaddset(&w.watched, SIGCONT);
  sigaddset(&w.watched, SIGWINCH);
  // The thread starts with every signal blocked, so the break handlers keep
  // running on the main thread; the main thread then blocks only these.
  sigset_t all;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &w.previousMask);
  try {
    w.thread = std::thread([&w] { w.watch(); });
  } catch (...) {
    // No thread (no memory, no thread left): the break keys must work still.
    ::pthread_sigmask(SIG_SETMASK, &w.previousMask, nullptr);
    throw;
  }
  sigset_t mainMask = w.previousMask;
  for (int signal : {SIGTSTP, SIGCONT, SIGWINCH}) {
    if (sigismember(&w.watched, signal) == 1) sigaddset(&mainMask, signal);
  }
  ::pthread_sigmask(SIG_SETMASK, &mainMask, nullptr);
}

JobControlSignals::~JobControlSignals() {
  watch_->ending = true;
  ::pthread_kill(watch_->thread.native_handle(), SIGWINCH);
  watch_->thread.join();
  ::pthread_sigmask(SIG_SETMASK, &watch_->previousMask, nullptr);
}

void JobControlSignals::Watch::watch() {
  for (;;) {
    int signal = 0;
    if (::sigwait(&watched, &signal) != 0) continue;
    if (ending) return;
    switch (signal) {
      case SIGTSTP:
        listener.suspending();
        stopProcess();
        listener.continued();
        break;
      case SIGCONT:
        listener.continued();
        break;
      default:
        listener.resized();
        break;
    }
  }
}

void JobControlSignals::Watch::stopProcess() {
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
