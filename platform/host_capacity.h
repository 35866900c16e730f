#pragma once

#include <cstddef>

namespace kembrix {

// What this host gives a run to work with in parallel, read once when asked.
// Nothing is kept: each call reads the host afresh.
struct [[nodiscard]] HostCapacity {
  unsigned cores = 1;                // processors this process may run on; at least 1
  std::size_t spareDescriptors = 0;  // RLIMIT_NOFILE less the descriptors open now
  bool addressSpaceLimited = false;  // RLIMIT_AS is set: threads would take from it
};

}  // namespace kembrix
