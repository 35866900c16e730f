/*
 * Checks the numbers and words given for host refusals and the text of the report line. The table
 * drives errorNumberFor with an error and a place for each row, and the single tests after it call
 * the text functions directly.
 */
#include "dos/errors.h"

#include <gtest/gtest.h>

namespace kembrix {

namespace {

struct RefusalCase {
  HostError error;
  PathPlace place;
  int errorNumber;
};

class ErrorNumberFor : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ErrorNumberFor, FollowsTheHostTable) {
  // A failing row prints its reason words and its place as the enum value: 0 for lastName, 1 for
  // onTheWay, 2 for fileToRewrite.
  EXPECT_EQ(errorNumberFor(GetParam().error, GetParam().place), GetParam().errorNumber)
      << hostReasonWords(GetParam().error) << " at place " << static_cast<int>(GetParam().place);
}

using E = HostError;
using P = PathPlace;
// Expected numbers are written as digits, not taken from error_number, so changing a constant that
// errorNumberFor returns fails here too. notFound appears with all three places because its answer
// depends on them: 53 for lastName, 76 for the other two.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorNumberFor,
    ::testing::Values(
        RefusalCase{E::notFound, P::lastName, 53}, RefusalCase{E::notFound, P::onTheWay, 76},
        RefusalCase{E::notADirectory, P::onTheWay, 76},
        RefusalCase{E::tooManyOpenInProcess, P::lastName, 67},
        RefusalCase{E::tooManyOpenOnHost, P::lastName, 67},
        RefusalCase{E::accessDenied, P::lastName, 75},
        RefusalCase{E::notPermitted, P::onTheWay, 75},
        RefusalCase{E::isADirectory, P::lastName, 75}, RefusalCase{E::linkLoop, P::lastName, 75},
        RefusalCase{E::other, P::lastName, 75}, RefusalCase{E::readOnly, P::lastName, 70},
        RefusalCase{E::busy, P::lastName, 70}, RefusalCase{E::ioError, P::lastName, 72},
        RefusalCase{E::noDevice, P::lastName, 68}, RefusalCase{E::noSuchDevice, P::lastName, 68},
        RefusalCase{E::outOfMemory, P::lastName, 7}, RefusalCase{E::badHandle, P::lastName, 51},
        RefusalCase{E::invalidArgument, P::lastName, 51},
        RefusalCase{E::badAddress, P::lastName, 51}, RefusalCase{E::noSpace, P::lastName, 61},
        RefusalCase{E::quotaExceeded, P::lastName, 61},
        RefusalCase{E::fileTooLarge, P::lastName, 61}, RefusalCase{E::nameTooLong, P::onTheWay, 64},
        // The file to rewrite: a lock held elsewhere, a link, a FIFO or
        // socket without a reader, its directory gone.
        RefusalCase{E::wouldBlock, P::fileToRewrite, 70},
        RefusalCase{E::linkLoop, P::fileToRewrite, 75},
        RefusalCase{E::noDevice, P::fileToRewrite, 75},
        RefusalCase{E::noSuchDevice, P::fileToRewrite, 75},
        RefusalCase{E::notFound, P::fileToRewrite, 76}));

TEST(HostReasonWords, NameARefusalWithoutWordsByItsHostCode) {
  EXPECT_EQ(hostReasonWords(HostError::notFound), "does not exist");
  // This 75 is a host code passed through to the text, unrelated to the error number 75.
  EXPECT_EQ(hostReasonWords(HostError::other, 75), "refused by the host (code 75)");
}

TEST(ErrorReportText, NamesNumberAndLocation) {
  // 310 is the value of listingLookup, while Location::none drops the whole location part.
  EXPECT_EQ(errorReportText(76, Location::listingLookup), "Error 76 at pgm-ctr: 310");
  EXPECT_EQ(errorReportText(7, Location::none), "Error 7");
}

}  // namespace

}  // namespace kembrix
