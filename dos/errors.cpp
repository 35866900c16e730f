/*
 * Turns a host refusal into the RunFailure that ends a run, with its error number, its reason in
 * words and its report text. failWith joins the two translations, errorNumberFor for the number
 * and hostReasonWords for the words, and throws. Handlers on the way up pass what they know to
 * addMissingDetails, which fills gaps in the subject and leaves known details alone. The two
 * translations are separate switches over HostError, so a new value needs a place in both.
 */
#include "dos/errors.h"

namespace kembrix {

bool namesNothingThere(HostError error) {
  // errorNumberFor still gives linkLoop 75, not 53 or 76, so a caller that counts a loop as
  // missing has to ask here before it fails with the error.
  return error == HostError::notFound || error == HostError::linkLoop;
}

bool namesNoDirectoryThere(HostError error) {
  return namesNothingThere(error) || error == HostError::notADirectory;
}

int errorNumberFor(HostError error, PathPlace place) {
  using namespace error_number;
  switch (error) {
    case HostError::notFound:
      // A file to write is created when missing, so "not found" there means
      // its directory went away.
      return place == PathPlace::lastName ? kFileNotFound : kPathNotFound;
    // The place is ignored: something else standing where a directory is needed breaks the path
    // itself, so the answer is 76 even for a last name.
    case HostError::notADirectory:
      return kPathNotFound;
    case HostError::tooManyOpenInProcess:
    case HostError::tooManyOpenOnHost:
      return kTooManyFiles;
    case HostError::readOnly:
    case HostError::busy:
    case HostError::wouldBlock:  // a lock held by another process
      return kPermissionDenied;
    case HostError::ioError:
      return kDiskMediaError;
    case HostError::noDevice:
    case HostError::noSuchDevice:
      return place == PathPlace::fileToRewrite ? kPathFileAccess : kDeviceUnavailable;
    case HostError::outOfMemory:
      return kOutOfMemory;
    case HostError::badHandle:
    case HostError::invalidArgument:
    case HostError::badAddress:
      return kBadHandle;
    case HostError::noSpace:
    case HostError::quotaExceeded:
    case HostError::fileTooLarge:
      return kDiskFull;
    case HostError::nameTooLong:
      return kBadFileName;
    case HostError::none:
    case HostError::linkLoop:
    case HostError::isADirectory:
    case HostError::exists:
    case HostError::accessDenied:
    case HostError::notPermitted:
    case HostError::interrupted:
    case HostError::cancelled:
    case HostError::other:
      break;
  }
  return kPathFileAccess;  // access denied, and everything without a row
}

// The text of what() is built once, from number and location alone, so details added to the
// subject later do not change it.
RunFailure::RunFailure(int errorNumber, Location location, FailureSubject subject)
    : std::runtime_error(errorReportText(errorNumber, location)),
      errorNumber_(errorNumber),
      location_(location),
      subject_(std::move(subject)) {}

void failWith(HostError error, int hostCode, Location location, FailureSubject subject,
              PathPlace place) {
  // Overwrites any reason the caller left in the subject. Both fields are set from the same error,
  // since the flag tells how the words join onto the path.
  subject.reason = hostReasonWords(error, hostCode);
  subject.reasonIsPredicate = hostReasonIsPredicate(error);
  throw RunFailure(errorNumberFor(error, place), location, std::move(subject));
}

namespace {
void fillText(std::string& into, const std::string& from) {
  if (into.empty()) into = from;
}
}  // namespace

// Details that belong together move as a group under one test, so a reason does not end up with
// another failure's flag, nor an entry with another listing's line. An `into` with areaNumber 3
// and no name therefore keeps its empty name even when `from` has one.
void addMissingDetails(FailureSubject& into, const FailureSubject& from) {
  fillText(into.dosPath, from.dosPath);
  fillText(into.hostPath, from.hostPath);
  if (into.reason.empty()) {
    into.reason = from.reason;
    into.reasonIsPredicate = from.reasonIsPredicate;
  }
  // hostDrive alone does not count as known: only a drive letter or a mapped line keeps the start
  // that is already there.
  if (into.start.drive == 0 && !into.start.mapped) into.start = from.start;
  into.atDriveDirectory = into.atDriveDirectory || from.atDriveDirectory;
  if (into.areaNumber == 0) {
    into.areaNumber = from.areaNumber;
    into.areaName = from.areaName;
  }
  fillText(into.fix, from.fix);
  if (into.listingLine == 0) {
    into.listingHostPath = from.listingHostPath;
    into.listingLine = from.listingLine;
    into.entry = from.entry;
  }
}

std::string shellQuoted(const std::string& hostPath, const HostPathRules& rules) {
  if (rules.quotesDouble) return "\"" + hostPath + "\"";
  std::string quoted = "'";
  for (char c : hostPath) {
    // Nothing can be escaped inside single quotes in a POSIX shell, so the quoting is closed, a \'
    // written outside it and a new quote opened: it's becomes 'it'\''s'.
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::string ownerWords(std::uint32_t user) {
  return user == 0 ? "root" : "user " + std::to_string(user);
}

std::string hostReasonWords(HostError error, int hostCode) {
  switch (error) {
    case HostError::notFound:
      return "does not exist";
    case HostError::notADirectory:
      return "is not a directory";
    case HostError::accessDenied:
      return "permission denied";
    case HostError::notPermitted:
      return "operation not permitted";
    case HostError::isADirectory:
      return "is a directory";
    case HostError::linkLoop:
      return "is a symbolic link (or too many of them)";
    case HostError::exists:
      return "already exists";
    case HostError::tooManyOpenInProcess:
      return "too many open files in this process";
    case HostError::tooManyOpenOnHost:
      return "too many open files on the host";
    case HostError::readOnly:
      return "read-only file system";
    case HostError::busy:
      return "file busy";
    case HostError::wouldBlock:
      return "locked or busy";
    case HostError::ioError:
      return "input/output error";
    case HostError::noDevice:
      return "no such device or address";
    case HostError::noSuchDevice:
      return "no such device";
    case HostError::outOfMemory:
      return "out of memory";
    case HostError::badHandle:
      return "bad file descriptor";
    case HostError::invalidArgument:
      return "invalid argument";
    case HostError::badAddress:
      return "bad address";
    case HostError::noSpace:
      return "no space left on the device";
    case HostError::quotaExceeded:
      return "disk quota exceeded";
    case HostError::fileTooLarge:
      return "file too large";
    case HostError::nameTooLong:
      return "name too long";
    case HostError::interrupted:
      return "interrupted";
    case HostError::cancelled:
      return "cancelled";
    // These two have no words of their own, so the host's code is what tells the reader which
    // refusal it was.
    case HostError::none:
    case HostError::other:
      break;
  }
  return "refused by the host (code " + std::to_string(hostCode) + ")";
}

std::string errorReportNumbers(int errorNumber, Location location) {
  std::string text = std::to_string(errorNumber);
  if (location != Location::none)
    text += " at pgm-ctr: " + std::to_string(locationNumber(location));
  return text;
}

std::string errorReportText(int errorNumber, Location location) {
  // Appended, not `"Error " + ...`: GCC 12 at -O3 sees a false overlap there.
  std::string text = "Error ";
  text += errorReportNumbers(errorNumber, location);
  return text;
}

// Has to agree with hostReasonWords: these are the errors whose words start with "is" or "does".
// Rewording a reason there may mean changing this list.
bool hostReasonIsPredicate(HostError error) {
  return error == HostError::notFound || error == HostError::notADirectory ||
         error == HostError::isADirectory || error == HostError::linkLoop;
}

}  // namespace kembrix
