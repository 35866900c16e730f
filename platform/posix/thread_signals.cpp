#include "platform/thread_signals.h"

#include <pthread.h>

#include <csignal>
#include <utility>

namespace kembrix {

struct SignalsBlockedHere::SavedMask {
  sigset_t mask;
};

SignalsBlockedHere::SignalsBlockedHere() {
  sigset_t all;
  sigfillset(&all);
  auto saved = std::make_unique<SavedMask>();
  if (::pthread_sigmask(SIG_BLOCK, &all, &saved->mask) == 0) previous_ = std::move(saved);
}

SignalsBlockedHere::~SignalsBlockedHere() {
  // Putting back a mask this thread saved cannot fail: pthread_sigmask
  // refuses only an unknown `how`.
  if (previous_) static_cast<void>(::pthread_sigmask(SIG_SETMASK, &previous_->mask, nullptr));
}

}  // namespace kembrix
