#include "platform/thread_signals.h"

namespace kembrix {

// Windows delivers the break key to a thread of its own (the console's
// control handler), never to a worker: nothing is held back, and there is
// no mask to put back.
struct SignalsBlockedHere::SavedMask {};

SignalsBlockedHere::SignalsBlockedHere() = default;

SignalsBlockedHere::~SignalsBlockedHere() = default;

}  // namespace kembrix
