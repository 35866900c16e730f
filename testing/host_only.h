#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/test_host.h"

namespace kembrix {

// Text of standard error whose every "/" is in a host path, as this host
// shows it there (with backslashes on Windows).
inline std::string shownHostPath(std::string text) {
  std::replace(text.begin(), text.end(), '/', testHost().pathRules.separator);
  return text;
}

// Whether the host can hold a file of this name at all (Windows cannot hold
// "*", "?" and a few other characters in a name).
inline bool hostHoldsName(std::string_view name) {
  if (testHost().isPosix) return name.find('\0') == std::string_view::npos;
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
#define KEMBRIX_POSIX_ONLY(reason) \
  if (!::kembrix::testHost().isPosix) GTEST_SKIP() << "POSIX only: " << (reason)

// Skips the test where names that differ only in letter case are one name.
#define KEMBRIX_NEEDS_CASE_SENSITIVE_NAMES()                                 \
  if (::kembrix::testHost().ignoresLetterCase)                               \
  GTEST_SKIP() << "needs a file system that tells letter case apart (names " \
                  "that differ only in case are one file here)"
