#include "platform/errors.h"

#include <cerrno>

int errorNumberFromErrno(int errnoValue, PathPlace place) {
  using namespace error_number;
  switch (errnoValue) {
    case ENOENT:
      // A file to write is created when missing, so ENOENT there means its
      // directory went away.
      return place == PathPlace::lastName ? kFileNotFound : kPathNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case EROFS:
    case ETXTBSY:
    case EWOULDBLOCK:  // a lock held by another process
      return kPermissionDenied;
    case EIO:
      return kDiskMediaError;
    case ENXIO:
    case ENODEV:
      return place == PathPlace::fileToRewrite ? kPathFileAccess : kDeviceUnavailable;
    case ENOMEM:
      return kOutOfMemory;
    case EBADF:
    case EINVAL:
    case EFAULT:
      return kBadHandle;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case ENAMETOOLONG:
      return kBadFileName;
    default:  // EACCES, EPERM, EISDIR, ELOOP and everything without a row
      return kPathFileAccess;
  }
}

RunFailure::RunFailure(int errorNumber, Location location)
    : std::runtime_error(errorReportText(errorNumber, static_cast<int>(location))),
      errorNumber_(errorNumber),
      location_(location) {}

void failWithErrno(int errnoValue, Location location, PathPlace place) {
  throw RunFailure(errorNumberFromErrno(errnoValue, place), location);
}

std::string errorReportText(int errorNumber, int location) {
  std::string text = "Error " + std::to_string(errorNumber);
  if (location != 0) text += " at pgm-ctr: " + std::to_string(location);
  return text;
}
