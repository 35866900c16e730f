#pragma once

#include "platform/host_result.h"

namespace kembrix {

// The one place that reads an errno: what it means in the host layer's terms.
HostError hostErrorFromErrno(int errnoValue);

// A refusal of a call, from the errno it set.
template <typename T>
HostResult<T> refusedWith(int errnoValue) {
  return HostResult<T>::failure(hostErrorFromErrno(errnoValue), errnoValue);
}

// Done, or refused with the errno that a call returning 0 or -1 set. errno
// is read here, once the call given as the argument has returned.
HostStatus statusOf(int callResult);

}  // namespace kembrix
