#include "platform/posix/thread_signals.h"

#include <pthread.h>

namespace kembrix {

SignalsBlockedHere::SignalsBlockedHere() {
  sigset_t all;
  sigfillset(&all);
  blocked_ = ::pthread_sigmask(SIG_BLOCK, &all, &previous_) == 0;
}

SignalsBlockedHere::~SignalsBlockedHere() {
  if (blocked_) ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace kembrix
