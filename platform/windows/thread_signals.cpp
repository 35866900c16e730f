#include "platform/windows/thread_signals.h"

namespace kembrix {

SignalsBlockedHere::SignalsBlockedHere() = default;
SignalsBlockedHere::~SignalsBlockedHere() = default;

}  // namespace kembrix
