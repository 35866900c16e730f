#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "dos/locations.h"
#include "platform/host_result.h"
#include "platform/host_traits.h"

namespace kembrix {

// The system's own error numbers, as the error report shows them.
namespace error_number {
inline constexpr int kIllegalArgument = 5;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kTextTooLong = 15;
inline constexpr int kBadHandle = 51;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDiskFull = 61;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskMediaError = 72;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace error_number

// Where in a path a host call failed: a missing name on the way to the last
// component is "path not found", a missing last name is "file not found".
// `fileToRewrite` is the last name of the one file the program writes: there
// a symbolic link or a FIFO, socket or device is a name the program refuses
// to write through, "access denied".
enum class PathPlace { lastName, onTheWay, fileToRewrite };

// Whether a host refusal of a look-up means the name is simply not there:
// missing, or a loop of symbolic links (which reaches nothing either, like
// a dangling link).
[[nodiscard]] bool namesNothingThere(HostError error);
// The same for a directory: also something there that is not one.
[[nodiscard]] bool namesNoDirectoryThere(HostError error);

// The one translation from a host refusal to the system's error number.
[[nodiscard]] int errorNumberFor(HostError error, PathPlace place = PathPlace::lastName);

// How a path started on the host, as far as a diagnostic needs it.
struct DriveStart {
  char drive = 0;             // the path's drive (its own or the current one); 0 for none
  bool mapped = false;        // a drive line of KEMBRIX.CFG maps it
  bool hostDrive = false;     // not mapped, and the host's own drive of that letter
  int line = 0;               // that line's number
  std::string hostDirectory;  // the directory the line names, as written
};

// What a failure was about, filled in by each layer it passes on its way up
// with what that layer knows: the host layer the host path and the reason,
// the path resolver the DOS path and its start, the measurement the entry,
// the walk the area. Empty fields are simply unknown. Texts are bytes as they
// came (code page 437 from the BBS, the host's bytes from the host).
struct FailureSubject {
  std::string dosPath;   // the path as the BBS wrote it (or the program built it)
  std::string hostPath;  // where on the host the look-up stopped, or the file a call failed on
  std::string reason;    // the host's reason in words ("does not exist")
  // Whether the reason reads on from the path as a sentence ("BBS/FILES does
  // not exist") rather than after a colon ("BBS/FILES: permission denied").
  bool reasonIsPredicate = false;
  bool atDriveDirectory = false;  // the drive line's own directory failed to open
  DriveStart start;
  std::int64_t areaNumber = 0;  // 0: no area was being measured
  std::string areaName;
  std::string listingHostPath;  // a bad entry: its listing, line and text
  std::int64_t listingLine = 0;
  std::string entry;
  // The fix, where the layer that refused knows it: the program's words and
  // host paths, shown on a line of its own ("" for none).
  std::string fix;
};

// A host path as one word of a shell command line of a host with `rules`,
// for a fix to copy.
[[nodiscard]] std::string shellQuoted(const std::string& hostPath, const HostPathRules& rules);
// A file's owner in words: "root" or "user 1001".
std::string ownerWords(std::uint32_t user);

// Fills every field of `into` that is still empty from `from`: what was
// found closer to the failure wins.
void addMissingDetails(FailureSubject& into, const FailureSubject& from);

// Ends the run: caught once by the driver, which writes the error report.
// The subject travels with it; layers on the way up add what they know.
class RunFailure : public std::runtime_error {
 public:
  RunFailure(int errorNumber, Location location, FailureSubject subject = {});
  int errorNumber() const { return errorNumber_; }
  Location location() const { return location_; }
  const FailureSubject& subject() const { return subject_; }
  FailureSubject& subject() { return subject_; }

 private:
  int errorNumber_;
  Location location_;
  FailureSubject subject_;
};

// The host's reason for a refusal, in words of our own table (never the C
// library's, which depend on the locale). `hostCode` names a refusal the
// table has no words for.
[[nodiscard]] std::string hostReasonWords(HostError error, int hostCode = 0);
// Whether those words read on from a path as a sentence ("does not exist").
[[nodiscard]] bool hostReasonIsPredicate(HostError error);

// Throws the RunFailure for the host's refusal of a call at `location`.
template <typename T>
[[noreturn]] void failWith(const HostResult<T>& refused, Location location,
                           PathPlace place = PathPlace::lastName);
// The same, about `subject`; its reason becomes the refusal's words.
template <typename T>
[[noreturn]] void failWith(const HostResult<T>& refused, Location location, FailureSubject subject,
                           PathPlace place = PathPlace::lastName);
[[noreturn]] void failWith(HostError error, int hostCode, Location location, FailureSubject subject,
                           PathPlace place);

// The user asked to stop (break key); the run ends silently on the screen.
// `stoppedBy` says what asked, for the line on standard error.
class BreakRequested : public std::exception {
 public:
  explicit BreakRequested(std::string stoppedBy = "the break key")
      : stoppedBy_(std::move(stoppedBy)) {}
  const char* what() const noexcept override { return "break requested"; }
  const std::string& stoppedBy() const { return stoppedBy_; }

 private:
  std::string stoppedBy_;
};

// The text of the error report line, without any line end: "Error " and
// errorReportNumbers().
[[nodiscard]] std::string errorReportText(int errorNumber, Location location);
// The report's numbers: "76 at pgm-ctr: 310", or "7" without a location.
[[nodiscard]] std::string errorReportNumbers(int errorNumber, Location location);

template <typename T>
void failWith(const HostResult<T>& refused, Location location, PathPlace place) {
  failWith(refused.error, refused.hostCode, location, FailureSubject{}, place);
}

template <typename T>
void failWith(const HostResult<T>& refused, Location location, FailureSubject subject,
              PathPlace place) {
  failWith(refused.error, refused.hostCode, location, std::move(subject), place);
}

}  // namespace kembrix
