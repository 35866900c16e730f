#include "platform/thread_signals.h"

namespace kembrix {

// Windows delivers the break key to a thread of its own (the console's
// control handler), never to a worker: there is nothing to hold back.
SignalsBlockedHere::SignalsBlockedHere() = default;

SignalsBlockedHere::~SignalsBlockedHere() = default;

}  // namespace kembrix
