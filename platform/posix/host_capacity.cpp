#include "platform/host_capacity.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace kembrix {

namespace {

// The entries of /proc/self/fd, less the one the count itself opens; none
// known when the directory cannot be read, so everything counts as in use.
std::size_t openDescriptors(std::size_t limit) {
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return limit;
  std::size_t count = 0;
  while (const struct dirent* entry = ::readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) ++count;
  }
  ::closedir(listing);
  return count > 0 ? count - 1 : 0;
}

// The processors this process may run on (taskset narrows them), which the
// count of processors online does not tell.
unsigned usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(1U, std::thread::hardware_concurrency());
}

}  // namespace

HostCapacity hostCapacity() {
  HostCapacity capacity;
  capacity.cores = usableCores();
  struct rlimit files {};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
    // An unlimited soft limit is still bounded by what one process may hold.
    const std::size_t limit = files.rlim_cur == RLIM_INFINITY
                                  ? static_cast<std::size_t>(1) << 20
                                  : static_cast<std::size_t>(files.rlim_cur);
    const std::size_t open = openDescriptors(limit);
    capacity.spareDescriptors = open < limit ? limit - open : 0;
  }
  struct rlimit space {};
  capacity.addressSpaceLimited =
      ::getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur != RLIM_INFINITY;
  return capacity;
}

}  // namespace kembrix
