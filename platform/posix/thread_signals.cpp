#include "platform/thread_signals.h"

#include <pthread.h>

#include <csignal>
#include <new>

namespace kembrix {

static_assert(sizeof(sigset_t) <= sizeof(unsigned char[128]), "the saved mask must fit");

SignalsBlockedHere::SignalsBlockedHere() {
  sigset_t all;
  sigfillset(&all);
  auto* previous = new (previous_) sigset_t;
  blocked_ = ::pthread_sigmask(SIG_BLOCK, &all, previous) == 0;
}

SignalsBlockedHere::~SignalsBlockedHere() {
  if (blocked_) {
    ::pthread_sigmask(SIG_SETMASK, std::launder(reinterpret_cast<sigset_t*>(previous_)), nullptr);
  }
}

}  // namespace kembrix
