#include "platform/thread_signals.h"

namespace kembrix {

// Windows delivers the break key to a thread of its own (the console's
// control handler), never to a worker: nothing is held back, and nothing is
// saved to put back.
SignalsBlockedHere::SignalsBlockedHere() {
  blocked_ = false;
  previous_[0] = 0;
}

SignalsBlockedHere::~SignalsBlockedHere() {
  // Only a host that blocked something has a mask to put back.
  if (blocked_) previous_[0] = 0;
}

}  // namespace kembrix
