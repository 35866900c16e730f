/*
 * Turns break signals into a flag that the program polls: the constructor installs the handlers,
 * and several breaks before the next takeRequest count as one.
 */
#include "platform/break_signal.h"

namespace {

volatile std::sig_atomic_t breakRequested = 0;
volatile std::sig_atomic_t breakSignalNumber = 0;  // the latest break signal

extern "C" void noteBreak(int signal) {
  breakSignalNumber = signal;
  breakRequested = 1;
}

void install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Calls the system can restart, such as a blocking read, go on after the handler instead of
  // failing with EINTR.
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

BreakSignal::BreakSignal() {
  // Cleared before the handlers go in, so a break arriving just after is kept.
  breakRequested = 0;
  install(SIGINT, noteBreak);
  install(SIGTERM, noteBreak);
  install(SIGHUP, noteBreak);
  install(SIGPIPE, SIG_IGN);
  install(SIGXFSZ, SIG_IGN);
}

int BreakSignal::latestSignal() { return breakSignalNumber; }

bool BreakSignal::takeRequest() {
  if (breakRequested == 0) return false;
  breakRequested = 0;
  return true;
}
