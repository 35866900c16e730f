/*
 * Counts the calling thread's voluntary context switches, or 0 when the kernel refuses.
 */
#include "platform/thread_waits.h"

#include <sys/resource.h>

namespace kembrix {

std::uint64_t waitsOfThisThread() {
  struct rusage usage {};
  if (::getrusage(RUSAGE_THREAD, &usage) != 0) return 0;
  return static_cast<std::uint64_t>(usage.ru_nvcsw);
}

}  // namespace kembrix
