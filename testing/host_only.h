#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "testing/test_host.h"

namespace kembrix {

// Text of standard error whose every "/" is in a host path, as this host
// shows it there (with backslashes on Windows).
inline std::string shownHostPath(std::string text) {
  std::replace(text.begin(), text.end(), '/', kTestHostPathRules.separator);
  return text;
}

// What the test host's file system does that a test's fixture may rely on.
#if defined(_WIN32)
inline constexpr bool kHostIgnoresLetterCase = true;
// Windows keeps a read-only attribute, not permission bits.
inline constexpr bool kHostHasPermissionBits = false;
#else
inline constexpr bool kHostIgnoresLetterCase = false;
inline constexpr bool kHostHasPermissionBits = true;
#endif

// Whether the host can hold a file of this name at all (Windows cannot hold
// "*", "?" and a few other characters in a name).
inline bool hostHoldsName(std::string_view name) {
  if constexpr (!kHostIgnoresLetterCase) return name.find('\0') == std::string_view::npos;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 32 ||
        std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace kembrix

// Skips the running test on a host without what it needs, saying why; the
// skip shows in every summary. Use at the top of a test body.
#if defined(_WIN32)
#define KEMBRIX_POSIX_ONLY(reason) GTEST_SKIP() << "POSIX only: " << (reason)
#else
#define KEMBRIX_POSIX_ONLY(reason) static_cast<void>(reason)
#endif

// Skips the test where names that differ only in letter case are one name.
#define KEMBRIX_NEEDS_CASE_SENSITIVE_NAMES()                                 \
  if (::kembrix::kHostIgnoresLetterCase)                                     \
  GTEST_SKIP() << "needs a file system that tells letter case apart (names " \
                  "that differ only in case are one file here)"
