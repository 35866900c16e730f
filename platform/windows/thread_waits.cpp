#include "platform/thread_waits.h"

namespace kembrix {

// Windows keeps no count of a thread's own waits that one cheap call can
// read, so the look-up pool learns nothing from here: it spreads an area's
// look-ups by the area's length and the run's own thread alone, as the
// interface allows for a host that cannot say.
std::uint64_t waitsOfThisThread() { return 0; }

}  // namespace kembrix
