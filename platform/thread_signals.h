#pragma once

#include <cstddef>

namespace kembrix {

// Blocks every asynchronous signal of the host in the calling thread for the
// life of the object, and restores the thread's mask after. Threads started
// meanwhile inherit the blocked mask from their first instruction on, so a
// break or termination signal is only ever delivered to the thread that
// watches for it, exactly as in a process of one thread. On a host without
// such signals it does nothing.
class SignalsBlockedHere {
 public:
  SignalsBlockedHere();
  ~SignalsBlockedHere();
  SignalsBlockedHere(const SignalsBlockedHere&) = delete;
  SignalsBlockedHere& operator=(const SignalsBlockedHere&) = delete;

 private:
  // The thread's mask before, in the host's own form.
  alignas(std::max_align_t) unsigned char previous_[128] = {};
  bool blocked_ = false;
};

}  // namespace kembrix
