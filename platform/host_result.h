#pragma once

#include <utility>

namespace kembrix {

// Why the host refused a call, in terms of its own that every host shares.
// Each host's adapter translates its own codes into these in one function;
// nothing above the adapters ever sees a host's code.
enum class HostError {
  none = 0,
  notFound,              // the name is not there
  notADirectory,         // a name on the way is not a directory
  linkLoop,              // too many symbolic links on the way
  isADirectory,          // a directory where a file was asked for
  exists,                // the name is taken (creating a new file)
  accessDenied,          // no permission
  notPermitted,          // the operation is not allowed at all
  readOnly,              // a read-only file system
  busy,                  // the file is in use and cannot be written
  wouldBlock,            // a lock that another process holds
  tooManyOpenInProcess,  // this process's open files are used up
  tooManyOpenOnHost,     // the host's open files are used up
  ioError,               // the device failed to read or write
  noDevice,              // no device or address behind the name
  noSuchDevice,          // no such device
  outOfMemory,
  badHandle,
  invalidArgument,
  badAddress,
  noSpace,        // the disk is full
  quotaExceeded,  // the user's disk quota is used up
  fileTooLarge,   // past the largest file the host allows this process
  nameTooLong,
  interrupted,  // a signal came first; the call may simply be made again
  cancelled,    // refused on purpose (a stopped worker's file system)
  other,        // anything else; the host's own code travels with it
};

// Nothing to give back but that the call was done.
struct Done {};

// The outcome of one host call: a value, or why the host refused it. Never
// dropped unread: a caller that has nothing to do with a refusal says why.
template <typename T>
struct [[nodiscard]] HostResult {
  T value{};
  HostError error = HostError::none;
  int hostCode = 0;  // the host's own code for HostError::other, for the words

  bool ok() const { return error == HostError::none; }
  static HostResult success(T v) { return HostResult{std::move(v), HostError::none, 0}; }
  static HostResult failure(HostError err, int code = 0) { return HostResult{T{}, err, code}; }
  template <typename U>
  static HostResult failureOf(const HostResult<U>& other) {
    return HostResult{T{}, other.error, other.hostCode};
  }
};

using HostStatus = HostResult<Done>;

}  // namespace kembrix
