#pragma once

#include "platform/host_capacity.h"

namespace kembrix {

// The host as it stands at the call: the processors this process may run
// on, handles to spare (Windows gives a process millions, so only those
// already open count against a fixed allowance), and whether a job object
// limits the process's memory.
HostCapacity hostCapacity();

}  // namespace kembrix
