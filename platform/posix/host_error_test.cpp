/*
 * Checks the errno translation row by row against a table written out apart from the switch, then
 * checks that refusedWith keeps the raw number where the translation has no name for it.
 */
#include "platform/posix/host_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace kembrix {

namespace {

TEST(HostErrorFromErrno, TranslatesEveryErrnoTheProgramMeets) {
  struct Case {
    int errnoValue;
    HostError error;
  };
  // Each row names Case because a range-for cannot deduce an element type from bare braces.
  // Neighbours such as EMFILE and ENFILE differ only in whose limit was hit, so a swap of the two
  // in the switch fails two rows. The last row, EOVERFLOW, has no case and goes through the
  // default branch.
  for (const Case& each : {Case{ENOENT, HostError::notFound},
                           Case{ENOTDIR, HostError::notADirectory},
                           Case{ELOOP, HostError::linkLoop},
                           Case{EISDIR, HostError::isADirectory},
                           Case{EEXIST, HostError::exists},
                           Case{EACCES, HostError::accessDenied},
                           Case{EPERM, HostError::notPermitted},
                           Case{EROFS, HostError::readOnly},
                           Case{ETXTBSY, HostError::busy},
                           Case{EWOULDBLOCK, HostError::wouldBlock},
                           Case{EMFILE, HostError::tooManyOpenInProcess},
                           Case{ENFILE, HostError::tooManyOpenOnHost},
                           Case{EIO, HostError::ioError},
                           Case{ENXIO, HostError::noDevice},
                           Case{ENODEV, HostError::noSuchDevice},
                           Case{ENOMEM, HostError::outOfMemory},
                           Case{EBADF, HostError::badHandle},
                           Case{EINVAL, HostError::invalidArgument},
                           Case{EFAULT, HostError::badAddress},
                           Case{ENOSPC, HostError::noSpace},
                           Case{EDQUOT, HostError::quotaExceeded},
                           Case{EFBIG, HostError::fileTooLarge},
                           Case{ENAMETOOLONG, HostError::nameTooLong},
                           Case{EINTR, HostError::interrupted},
                           Case{ECANCELED, HostError::cancelled},
                           Case{EOVERFLOW, HostError::other}}) {
    // EXPECT_EQ lets the loop go on after a mismatch, so one run shows every wrong row; all rows
    // share this line, and the printed errno tells them apart.
    EXPECT_EQ(hostErrorFromErrno(each.errnoValue), each.error) << "errno " << each.errnoValue;
  }
  // A refusal without a name of its own keeps the host's code for its words.
  EXPECT_EQ(refusedWith<int>(EOVERFLOW).hostCode, EOVERFLOW);
}

}  // namespace

}  // namespace kembrix
