#pragma once

namespace kembrix {

// What the host the program is built for is like, where the DOS model above
// the host layer must know it.
#if defined(_WIN32)
// Windows has drive letters of its own: a DOS path's drive that no drive
// line maps is that Windows drive.
inline constexpr bool kHostHasDriveLetters = true;
// The command that clears a file's read-only attribute, and how a path is
// quoted on the command line a fix is given for.
inline constexpr char kClearReadOnlyCommand[] = "attrib -r";
inline constexpr bool kShellQuotesDouble = true;
#else
inline constexpr bool kHostHasDriveLetters = false;
inline constexpr char kClearReadOnlyCommand[] = "chmod u+w";
inline constexpr bool kShellQuotesDouble = false;
#endif

}  // namespace kembrix
