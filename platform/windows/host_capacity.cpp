#include "platform/host_capacity.h"

#include <windows.h>

#include <bit>
#include <thread>

namespace kembrix {

namespace {

// Handles this program may take for measuring ahead; far below what Windows
// allows a process, and the same order as a generous descriptor limit.
constexpr std::size_t kHandleAllowance = 1U << 16;

unsigned usableCores() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) != 0 && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
  }
  const unsigned reported = std::thread::hardware_concurrency();
  return reported > 0 ? reported : 1;
}

std::size_t spareHandles() {
  DWORD open = 0;
  // Unknown counts as none spare: the run then stays on one thread.
  if (::GetProcessHandleCount(::GetCurrentProcess(), &open) == 0) return 0;
  return open < kHandleAllowance ? kHandleAllowance - open : 0;
}

bool memoryLimitedByJob() {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  if (::QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &limits,
                                  sizeof limits, nullptr) == 0) {
    return false;  // not in a job
  }
  const DWORD flags = limits.BasicLimitInformation.LimitFlags;
  return (flags & (JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_JOB_MEMORY)) != 0;
}

}  // namespace

HostCapacity hostCapacity() {
  HostCapacity capacity;
  capacity.cores = usableCores();
  capacity.spareDescriptors = spareHandles();
  capacity.addressSpaceLimited = memoryLimitedByJob();
  return capacity;
}

}  // namespace kembrix
