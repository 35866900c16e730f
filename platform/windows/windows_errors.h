#pragma once

#include "platform/host_result.h"

namespace kembrix {

// The one place that reads a Windows error code: what it means in the host
// layer's terms, so the layers above give it the number the same condition
// gives on every host. File and path not found are `notFound` (the path
// resolver knows which component failed), a name Windows cannot hold
// (":", "<", a control code) is `notFound` too, since no such name can be
// there; a sharing or lock violation is `wouldBlock` (another process holds
// the file); a code without a row is `other`, its code kept for the words.
HostError hostErrorFromWindowsError(unsigned long windowsError);

// A refusal with the calling thread's last Windows error. A refusal that
// left no code is still a refusal: `ioError`, never a success.
template <typename T>
HostResult<T> refusedWithLastError();

// A refusal with a Windows error code kept from before other calls.
template <typename T>
HostResult<T> refusedWith(unsigned long code);

// The code behind refusedWithLastError, for the template below.
unsigned long lastWindowsError();

template <typename T>
HostResult<T> refusedWith(unsigned long code) {
  if (code == 0) return HostResult<T>::failure(HostError::ioError);
  return HostResult<T>::failure(hostErrorFromWindowsError(code), static_cast<int>(code));
}

template <typename T>
HostResult<T> refusedWithLastError() {
  return refusedWith<T>(lastWindowsError());
}

}  // namespace kembrix
