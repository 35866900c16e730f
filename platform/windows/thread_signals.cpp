#include "platform/windows/thread_signals.h"

namespace kembrix {

SignalsBlockedHere::SignalsBlockedHere() = default;

}  // namespace kembrix
