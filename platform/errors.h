#pragma once

#include <stdexcept>
#include <string>

#include "platform/locations.h"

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
// a symbolic link (ELOOP) or a FIFO, socket or device (ENXIO, ENODEV) is a
// name the program refuses to write through, "access denied".
enum class PathPlace { lastName, onTheWay, fileToRewrite };

// The one translation from a host errno to the system's error number.
int errorNumberFromErrno(int errnoValue, PathPlace place = PathPlace::lastName);

// Ends the run: caught once by the driver, which writes the error report.
class RunFailure : public std::runtime_error {
 public:
  RunFailure(int errorNumber, Location location);
  int errorNumber() const { return errorNumber_; }
  int location() const { return static_cast<int>(location_); }

 private:
  int errorNumber_;
  Location location_;
};

// Throws the RunFailure for a host refusal `errnoValue` at `location`.
[[noreturn]] void failWithErrno(int errnoValue, Location location,
                                PathPlace place = PathPlace::lastName);

// The user asked to stop (break key); the run ends silently.
class BreakRequested : public std::exception {
 public:
  const char* what() const noexcept override { return "break requested"; }
};

// The text of the error report line, without any line end.
std::string errorReportText(int errorNumber, int location);
