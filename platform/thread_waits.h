#pragma once

#include <cstdint>

namespace kembrix {

// How often the calling thread has given up the processor to wait (for a
// device, a network, a lock) since it started; being preempted does not
// count. 0 where the host cannot say. One cheap host call.
std::uint64_t waitsOfThisThread();

}  // namespace kembrix
