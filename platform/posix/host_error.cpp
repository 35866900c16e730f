/*
 * Translates the errno of a refused host call into a HostError, keeping the raw number beside it:
 * statusOf passes errno to refusedWith, which runs it through the switch here.
 */
#include "platform/posix/host_error.h"

#include <cerrno>

namespace kembrix {

HostError hostErrorFromErrno(int errnoValue) {
  switch (errnoValue) {
    case 0:
      return HostError::none;
    case ENOENT:
      return HostError::notFound;
    case ENOTDIR:
      return HostError::notADirectory;
    case ELOOP:
      return HostError::linkLoop;
    case EISDIR:
      return HostError::isADirectory;
    case EEXIST:
      return HostError::exists;
    case EACCES:
      return HostError::accessDenied;
    case EPERM:
      return HostError::notPermitted;
    case EROFS:
      return HostError::readOnly;
    case ETXTBSY:
      return HostError::busy;
    // On Linux EAGAIN is the same number, so a case of its own would be a duplicate label and not
    // compile.
    case EWOULDBLOCK:
      return HostError::wouldBlock;
    case EMFILE:
      return HostError::tooManyOpenInProcess;
    case ENFILE:
      return HostError::tooManyOpenOnHost;
    case EIO:
      return HostError::ioError;
    case ENXIO:
      return HostError::noDevice;
    case ENODEV:
      return HostError::noSuchDevice;
    case ENOMEM:
      return HostError::outOfMemory;
    case EBADF:
      return HostError::badHandle;
    // PosixFileSystem::syncDirectory takes this result of fsync as success, so mapping EINVAL
    // elsewhere would turn that into a refusal.
    case EINVAL:
      return HostError::invalidArgument;
    case EFAULT:
      return HostError::badAddress;
    case ENOSPC:
      return HostError::noSpace;
    case EDQUOT:
      return HostError::quotaExceeded;
    case EFBIG:
      return HostError::fileTooLarge;
    case ENAMETOOLONG:
      return HostError::nameTooLong;
    case EINTR:
      return HostError::interrupted;
    case ECANCELED:
      return HostError::cancelled;
    // The name is lost here, but refusedWith still carries the number.
    default:
      return HostError::other;
  }
}

HostStatus statusOf(int callResult) {
  // A call that succeeds need not reset errno, so it is not looked at here: it may hold an earlier
  // failure.
  if (callResult == 0) return HostStatus::success({});
  return refusedWith<Done>(errno);
}

}  // namespace kembrix
