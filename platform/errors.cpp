/*
 * Translates a failed host call into what the user is told: an error number, words for the reason,
 * and the report line. failWithErrno ties these together: it picks the number and the words from
 * the same errno and throws them in a RunFailure, whose what() is the report line.
 * addMissingDetails merges two accounts of one failure, the first keeping what it already knows.
 */
#include "platform/errors.h"

#include <cerrno>

namespace kembrix {

// A link that cannot be followed (ELOOP) counts as nothing there, although errorNumberFromErrno
// gives it kPathFileAccess, 75, rather than a not-found number.
bool namesNothingThere(int errnoValue) { return errnoValue == ENOENT || errnoValue == ELOOP; }

bool namesNoDirectoryThere(int errnoValue) {
  return namesNothingThere(errnoValue) || errnoValue == ENOTDIR;
}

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
      // The same errno gives two numbers: ENXIO is 75 for the file to rewrite and 68 for the other
      // places.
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

RunFailure::RunFailure(int errorNumber, Location location, FailureSubject subject)
    : std::runtime_error(errorReportText(errorNumber, location)),
      errorNumber_(errorNumber),
      location_(location),
      subject_(std::move(subject)) {}

void failWithErrno(int errnoValue, Location location, PathPlace place) {
  failWithErrno(errnoValue, location, FailureSubject{}, place);
}

void failWithErrno(int errnoValue, Location location, FailureSubject subject, PathPlace place) {
  // A reason the caller had put in the subject is overwritten, so the words match the errno.
  // ENOENT at lastName, for instance, throws number 53 with "does not exist".
  subject.reason = hostReasonWords(errnoValue);
  throw RunFailure(errorNumberFromErrno(errnoValue, place), location, std::move(subject));
}

namespace {
void fillText(std::string& into, const std::string& from) {
  if (into.empty()) into = from;
}
}  // namespace

void addMissingDetails(FailureSubject& into, const FailureSubject& from) {
  fillText(into.dosPath, from.dosPath);
  fillText(into.hostPath, from.hostPath);
  fillText(into.reason, from.reason);
  // The start is taken over whole, and only while `into` has drive 0 and is not mapped; with
  // either one set it keeps its own.
  if (into.start.drive == 0 && !into.start.mapped) into.start = from.start;
  into.atDriveDirectory = into.atDriveDirectory || from.atDriveDirectory;
  // Number and name move together, so that a name does not end up beside another area's number.
  // With 0 in `into` and 3 in `from`, both come from `from`; with 2 in `into`, neither does.
  if (into.areaNumber == 0) {
    into.areaNumber = from.areaNumber;
    into.areaName = from.areaName;
  }
  if (into.listingLine == 0) {
    into.listingHostPath = from.listingHostPath;
    into.listingLine = from.listingLine;
    into.entry = from.entry;
  }
}

std::string hostReasonWords(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
      return "does not exist";
    case ENOTDIR:
      return "is not a directory";
    case EACCES:
      return "permission denied";
    case EPERM:
      return "operation not permitted";
    case EISDIR:
      return "is a directory";
    case ELOOP:
      return "is a symbolic link (or too many of them)";
    case EMFILE:
      return "too many open files in this process";
    case ENFILE:
      return "too many open files on the host";
    case EROFS:
      return "read-only file system";
    case ETXTBSY:
      return "file busy";
    case EWOULDBLOCK:
      return "locked or busy";
    case EIO:
      return "input/output error";
    case ENXIO:
      return "no such device or address";
    case ENODEV:
      return "no such device";
    case ENOMEM:
      return "out of memory";
    case EBADF:
      return "bad file descriptor";
    case EINVAL:
      return "invalid argument";
    case EFAULT:
      return "bad address";
    case ENOSPC:
      return "no space left on the device";
    case EDQUOT:
      return "disk quota exceeded";
    case EFBIG:
      return "file too large";
    case ENAMETOOLONG:
      return "name too long";
    default:
      // An errno without words of its own still shows its number, so the cause can be looked up.
      return "refused by the host (errno " + std::to_string(errnoValue) + ")";
  }
}

std::string errorReportText(int errorNumber, Location location) {
  std::string text = "Error " + std::to_string(errorNumber);
  if (location != Location::none)
    text += " at pgm-ctr: " + std::to_string(locationNumber(location));
  return text;
}

}  // namespace kembrix
