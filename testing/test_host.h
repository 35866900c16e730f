#pragma once

#include "platform/host_traits.h"

namespace kembrix {

// The rules of the host the tests run on, as the program's composition root
// gives them to a run there.
#if defined(_WIN32)
inline constexpr HostPathRules kTestHostPathRules = kWindowsPathRules;
#else
inline constexpr HostPathRules kTestHostPathRules = kPosixPathRules;
#endif

}  // namespace kembrix
