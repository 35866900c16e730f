#pragma once

#include <csignal>

namespace kembrix {

// Blocks every signal in the calling thread for the life of the object, and
// restores the thread's mask after. Threads started meanwhile inherit the
// blocked mask from their first instruction on, so a break or termination
// signal is only ever delivered to the thread that watches for it, exactly
// as in a process of one thread.
class SignalsBlockedHere {
 public:
  SignalsBlockedHere();
  ~SignalsBlockedHere();
  SignalsBlockedHere(const SignalsBlockedHere&) = delete;
  SignalsBlockedHere& operator=(const SignalsBlockedHere&) = delete;

 private:
  sigset_t previous_{};
  bool blocked_ = false;
};

}  // namespace kembrix
