#pragma once

#include <gtest/gtest.h>

// Skips the running test on a host without what it needs, saying why; the
// skip shows in every summary. Use at the top of a test body.
#if defined(_WIN32)
#define KEMBRIX_POSIX_ONLY(reason) GTEST_SKIP() << "POSIX only: " << (reason)
#else
#define KEMBRIX_POSIX_ONLY(reason) static_cast<void>(reason)
#endif
