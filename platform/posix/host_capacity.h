#pragma once

#include "platform/host_capacity.h"

namespace kembrix {

// The host as it stands at the call. A limit that cannot be read counts as
// none spare: a caller then stays on one thread.
HostCapacity hostCapacity();

}  // namespace kembrix
