#include "platform/break_signal.h"

namespace {

volatile std::sig_atomic_t breakRequested = 0;

extern "C" void noteBreak(int) { breakRequested = 1; }

void install(int signal, void (*handler)(int), struct sigaction& old) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, &old);
}

}  // namespace

BreakSignal::BreakSignal() {
  breakRequested = 0;
  install(SIGINT, noteBreak, oldInterrupt_);
  install(SIGTERM, noteBreak, oldTerminate_);
  install(SIGHUP, noteBreak, oldHangUp_);
  install(SIGPIPE, SIG_IGN, oldPipe_);
}

BreakSignal::~BreakSignal() {
  ::sigaction(SIGINT, &oldInterrupt_, nullptr);
  ::sigaction(SIGTERM, &oldTerminate_, nullptr);
  ::sigaction(SIGHUP, &oldHangUp_, nullptr);
  ::sigaction(SIGPIPE, &oldPipe_, nullptr);
}

bool BreakSignal::takeRequest() {
  if (breakRequested == 0) return false;
  breakRequested = 0;
  return true;
}
