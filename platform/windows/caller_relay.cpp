#include "platform/caller_relay.h"

namespace kembrix {

// The process does not split on Windows: the run's process is the one the
// caller started, and a call left behind is the host's to end, as before.
void splitFromCaller(std::chrono::milliseconds /*childStopWait*/) {}

void acceptHeldSignals() {}

void releaseCaller(int /*status*/) {}

}  // namespace kembrix
