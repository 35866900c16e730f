#pragma once

namespace kembrix {

// What the host the program is built for is like, where the DOS model above
// the host layer must know it.
#if defined(_WIN32)
// Windows has drive letters of its own: a DOS path's drive that no drive
// line maps is that Windows drive.
inline constexpr bool kHostHasDriveLetters = true;
#else
inline constexpr bool kHostHasDriveLetters = false;
#endif

}  // namespace kembrix
