/*
 * Holds the errno translation to a table, one generated test per row, and checks the report line
 * with and without a location. Each ErrnoCase reaches the test body through GetParam(), which
 * supplies both the arguments and the expected result. The expected numbers are plain literals, so
 * a changed constant in error_number fails here too.
 */
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kembrix {

namespace {

// A host without disk quotas (Windows) has no EDQUOT: its row is the full
// disk's again.
#ifdef EDQUOT
constexpr int kQuotaErrno = EDQUOT;
#else
constexpr int kQuotaErrno = ENOSPC;
#endif

}  // namespace

namespace {

struct ErrnoCase {
  int errnoValue;
  PathPlace place;
  int errorNumber;
};

class ErrorNumberFromErrno : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrorNumberFromErrno, FollowsTheHostTable) {
  // Generated tests are named by their index in the table, so the failure message adds the errno
  // to find the row by.
  EXPECT_EQ(errorNumberFromErrno(GetParam().errnoValue, GetParam().place), GetParam().errorNumber)
      << "errno " << GetParam().errnoValue;
}

// ENOENT has a row for each PathPlace: 53 for a missing last name, 76 on the way and 76 for the
// file to rewrite. EOVERFLOW has no case in the switch and so exercises the default, 75. Nothing
// compares this list with the switch, so a new case there needs a row added here by hand.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorNumberFromErrno,
    ::testing::Values(
        ErrnoCase{ENOENT, PathPlace::lastName, 53}, ErrnoCase{ENOENT, PathPlace::onTheWay, 76},
        ErrnoCase{ENOTDIR, PathPlace::onTheWay, 76}, ErrnoCase{EMFILE, PathPlace::lastName, 67},
        ErrnoCase{ENFILE, PathPlace::lastName, 67}, ErrnoCase{EACCES, PathPlace::lastName, 75},
        ErrnoCase{EPERM, PathPlace::onTheWay, 75}, ErrnoCase{EISDIR, PathPlace::lastName, 75},
        ErrnoCase{ELOOP, PathPlace::lastName, 75}, ErrnoCase{EOVERFLOW, PathPlace::lastName, 75},
        ErrnoCase{EROFS, PathPlace::lastName, 70}, ErrnoCase{ETXTBSY, PathPlace::lastName, 70},
        ErrnoCase{EIO, PathPlace::lastName, 72}, ErrnoCase{ENXIO, PathPlace::lastName, 68},
        ErrnoCase{ENODEV, PathPlace::lastName, 68}, ErrnoCase{ENOMEM, PathPlace::lastName, 7},
        ErrnoCase{EBADF, PathPlace::lastName, 51}, ErrnoCase{EINVAL, PathPlace::lastName, 51},
        ErrnoCase{EFAULT, PathPlace::lastName, 51}, ErrnoCase{ENOSPC, PathPlace::lastName, 61},
        ErrnoCase{kQuotaErrno, PathPlace::lastName, 61}, ErrnoCase{EFBIG, PathPlace::lastName, 61},
        ErrnoCase{ENAMETOOLONG, PathPlace::onTheWay, 64},
        // The file to rewrite: a lock held elsewhere, a link, a FIFO or
        // socket without a reader, its directory gone.
        ErrnoCase{EWOULDBLOCK, PathPlace::fileToRewrite, 70},
        ErrnoCase{ELOOP, PathPlace::fileToRewrite, 75},
        ErrnoCase{ENXIO, PathPlace::fileToRewrite, 75},
        ErrnoCase{ENODEV, PathPlace::fileToRewrite, 75},
        ErrnoCase{ENOENT, PathPlace::fileToRewrite, 76}));

TEST(ErrorReportText, NamesNumberAndLocation) {
  EXPECT_EQ(errorReportText(76, Location::listingLookup), "Error 76 at pgm-ctr: 310");
  // Without a location the line ends after the number.
  EXPECT_EQ(errorReportText(7, Location::none), "Error 7");
}

}  // namespace

}  // namespace kembrix
