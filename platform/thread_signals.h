#pragma once

#include <memory>

namespace kembrix {

// Blocks every asynchronous signal of the host in the calling thread for the
// life of the object, and restores the thread's mask after. Threads started
// meanwhile inherit the blocked mask from their first instruction on, so a
// break or termination signal is only ever delivered to the thread that
// watches for it, exactly as in a process of one thread. On a host without
// such signals it does nothing. Not movable: the mask belongs to the thread
// that made the object.
class SignalsBlockedHere {
 public:
  SignalsBlockedHere();
  ~SignalsBlockedHere();
  SignalsBlockedHere(const SignalsBlockedHere&) = delete;
  SignalsBlockedHere& operator=(const SignalsBlockedHere&) = delete;

 private:
  // The thread's mask before, in the host's own form, defined by each host's
  // adapter; null when nothing was blocked.
  struct SavedMask;
  std::unique_ptr<SavedMask> previous_;
};

}  // namespace kembrix
