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

// The host as it stands at the call. A limit that cannot be read counts as
// none spare: a caller then stays on one thread. Each host's adapter folder
// defines it in host_capacity.cpp.
HostCapacity hostCapacity();

}  // namespace kembrix
