#include <new>
#include <span>

#include "app/host_run.h"
#include "platform/caller_relay.h"
#include "platform/host_capacity.h"
#include "platform/standard_error.h"

int main(int argc, char** argv) {
  // A file of the BBS must never land on descriptor 1 or 2.
  kembrix::keepStandardDescriptorsOpen();
  // Before any thread or file of the run: a run stuck in a host call after a
  // break must still end at once for whoever started it.
  kembrix::splitFromCaller();
  const std::span<const char* const> words(argv + (argc > 0 ? 1 : 0),
                                           static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  try {
    // Read before the run opens anything, so the descriptors it needs are
    // counted as spare and then kept aside for it.
    return kembrix::runOnThisHost(words, kembrix::lookaheadPlanFor(kembrix::hostCapacity()));
  } catch (const std::bad_alloc&) {
    return 0;  // the run already ended as well as it could; the status stays 0
  }
}
