/*
 * Sorts Windows error codes into the host layer's smaller set of errors, and reads the calling
 * thread's last code. The templates in the header join the two: refusedWithLastError fetches the
 * code, refusedWith translates it and keeps the number beside the result. A sharing violation,
 * code 32, thus becomes wouldBlock with 32 still attached.
 */
#include "platform/windows/windows_errors.h"

#include <windows.h>

namespace kembrix {

namespace {
// ERROR_DISK_QUOTA_EXCEEDED, which not every SDK declares.
constexpr unsigned long kDiskQuotaExceeded = 1295;
}  // namespace

// Zero has no row and would come out as other; refusedWith turns it into ioError before calling
// here.
HostError hostErrorFromWindowsError(unsigned long windowsError) {
  switch (windowsError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    // An unreachable server or share counts as a missing path, like a drive letter that does not
    // exist.
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return HostError::notFound;
    case ERROR_DIRECTORY:
      return HostError::notADirectory;
    case ERROR_TOO_MANY_OPEN_FILES:
      return HostError::tooManyOpenInProcess;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NOT_LOCKED:
      return HostError::wouldBlock;
    case ERROR_WRITE_PROTECT:
      return HostError::readOnly;
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
    case ERROR_OPERATION_ABORTED:
      return HostError::ioError;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
      return HostError::outOfMemory;
    case ERROR_INVALID_HANDLE:
      return HostError::badHandle;
    case ERROR_INVALID_PARAMETER:
      return HostError::invalidArgument;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return HostError::noSpace;
    case kDiskQuotaExceeded:
      return HostError::quotaExceeded;
    case ERROR_FILE_TOO_LARGE:
      return HostError::fileTooLarge;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return HostError::nameTooLong;
    case ERROR_CANT_RESOLVE_FILENAME:
      return HostError::linkLoop;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return HostError::exists;
    case ERROR_ACCESS_DENIED:
      return HostError::accessDenied;
    default:
      return HostError::other;
  }
}

// Kept out of line so that the header's templates can use it without including windows.h.
unsigned long lastWindowsError() { return ::GetLastError(); }

}  // namespace kembrix
