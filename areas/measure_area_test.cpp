/*
 * Checks measureArea from end to end: a test builds a tree of files with a listing in it, measures
 * one area and compares the totals, or the failure, with a known answer. The table of listings
 * runs twice, once on the calling thread and once over a LookupPool, which holds both paths to the
 * same results. Single tests cover what a table row can't express, such as how often a directory
 * is read and sums too big for narrow integers. Tests share no state, since each builds its own
 * tree.
 */
#include "areas/measure_area.h"

#include <gtest/gtest.h>

#include <atomic>

#include "areas/lookup_pool.h"
#include "dos/errors.h"
#include "testing/bbs_tree.h"
#include "testing/fault_injecting_file_system.h"
#include "testing/host_only.h"
#include "testing/tree_run.h"

namespace kembrix {

namespace {

AreaRecord areaAt(const std::string& directory, const std::string& listing) {
  AreaRecord record;
  record.number = 1;
  record.directory = directory;
  record.listingPath = listing;
  return record;
}

// `files` counts entry lines whether or not the file exists, while `bytes` adds only the lengths
// found, so a row can expect one file and zero bytes.
struct ListingCase {
  const char* label;
  std::string listing;
  std::int64_t files;
  std::uint64_t bytes;
};

class MeasureListing : public ::testing::TestWithParam<ListingCase> {};

// The area of the listing cases: FOO.ZIP (100), A.ZIP (7), lower.zip (1000),
// EMPTY.ZIP (0), BIG1 (16,777,217), BIG2 (1) and a directory SUB holding
// IN.ZIP (5).
void writeListingArea(BbsTree& tree, const std::string& listing) {
  // The listing lies in the area's own directory, so measureArea can offer the directory it kept
  // from opening the listing to the area.
  tree.writeFile("AREA/FILES.BBS", listing);
  tree.writeSparseFile("AREA/FOO.ZIP", 100);
  tree.writeSparseFile("AREA/A.ZIP", 7);
  tree.writeSparseFile("AREA/lower.zip", 1000);
  tree.writeSparseFile("AREA/EMPTY.ZIP", 0);
  // 16,777,217 is 2^24 + 1, the first whole number a 32-bit float can't hold. A float total would
  // round it to 16,777,216 and lose the 1 of BIG2 as well.
  tree.writeSparseFile("AREA/BIG1", 16'777'217);
  tree.writeSparseFile("AREA/BIG2", 1);
  tree.writeSparseFile("AREA/SUB/IN.ZIP", 5);
}

TEST_P(MeasureListing, CountsEntriesAndAddsTheirLengths) {
  BbsTree tree;
  writeListingArea(tree, GetParam().listing);
  TreeFileSystem fs(tree);
  // Taken after the listing is written, so the comparison at the end shows that measuring creates,
  // changes and removes nothing in the tree.
  auto before = tree.snapshot();
  std::optional<AreaTotals> totals =
      measureArea(fs, PathStarts{}, areaAt("AREA", "AREA\\FILES.BBS"));
  ASSERT_TRUE(totals) << GetParam().label;
  EXPECT_EQ(totals->fileCount, GetParam().files) << GetParam().label;
  EXPECT_EQ(totals->byteTotal, GetParam().bytes) << GetParam().label;
  EXPECT_EQ(tree.snapshot(), before) << GetParam().label;
}

// The same listings with their entries looked up on a pool of threads: the
// same totals and the same notes.
TEST_P(MeasureListing, GivesTheSameWithLookupsOnAPool) {
  BbsTree tree;
  writeListingArea(tree, GetParam().listing);
  TreeFileSystem fs(tree);
  const AreaRecord area = areaAt("AREA", "AREA\\FILES.BBS");
  AreaNotes alone;
  std::optional<AreaTotals> expected = measureArea(fs, PathStarts{}, area, &alone);
  LookupPool pool({2, 4});
  AreaNotes pooled;
  std::optional<AreaTotals> totals =
      measureArea(fs, PathStarts{}, area, &pooled, nullptr, {&pool, true});
  ASSERT_TRUE(totals) << GetParam().label;
  EXPECT_EQ(totals->fileCount, expected->fileCount) << GetParam().label;
  EXPECT_EQ(totals->byteTotal, expected->byteTotal) << GetParam().label;
  EXPECT_EQ(pooled.namedFiles, alone.namedFiles) << GetParam().label;
  EXPECT_EQ(pooled.foundFiles, alone.foundFiles) << GetParam().label;
  EXPECT_EQ(pooled.linefeedOnly, alone.linefeedOnly) << GetParam().label;
  EXPECT_EQ(pooled.directoryHostPath, alone.directoryHostPath) << GetParam().label;
  EXPECT_EQ(pooled.directoryEmpty, alone.directoryEmpty) << GetParam().label;
}

// Only a leading space marks a continuation, so an empty line and a line starting with a tab count
// as entries. A lone LF ends no line: "FOO.ZIP\nA.ZIP\n" is one entry whose name, LF included,
// matches no file. Ctrl-Z ends the listing where it stands: in ctrlZMidway the second entry is cut
// to "A.Z", which doesn't exist, and the third line is never reached, which gives 2 files and 100
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Rules, MeasureListing,
    ::testing::Values(ListingCase{"ctrlZOnly", "\x1A", 0, 0},
                      ListingCase{"continuationsOnly", " one\r\n two\r\n", 0, 0},
                      ListingCase{"paddedName", "FOO.ZIP      1234  01-01-94  A file\r\n", 1, 100},
                      ListingCase{"bareName", "A.ZIP", 1, 7},
                      ListingCase{"emptyLineBetween", "FOO.ZIP\r\n\r\nA.ZIP\r\n", 3, 107},
                      ListingCase{"tabLine", "\tFOO.ZIP\r\n", 1, 0},
                      ListingCase{"crOnlyEnds", "FOO.ZIP\rA.ZIP\r", 2, 107},
                      ListingCase{"lfOnlyIsOneLine", "FOO.ZIP\nA.ZIP\n", 1, 0},
                      ListingCase{"ctrlZMidway", "FOO.ZIP\r\nA.Z\x1AIP\r\nFOO.ZIP\r\n", 2, 100},
                      ListingCase{"missingAndEmptyFiles", "NONE.ZIP\r\nEMPTY.ZIP\r\n", 2, 0},
                      ListingCase{"sameFileTwice", "FOO.ZIP\r\nFOO.ZIP\r\n", 2, 200},
                      ListingCase{"upperCaseListingLowerCaseDisk", "LOWER.ZIP    Some text\r\n", 1,
                                  1000},
                      ListingCase{"exactSumPastFloatPrecision", "BIG1\r\nBIG2\r\n", 2, 16'777'218},
                      ListingCase{"directoryAddsNothing", "SUB\r\n.\r\n..\r\n", 3, 0},
                      ListingCase{"nameBelowTheDirectory", "SUB\\IN.ZIP\r\n", 1, 5},
                      ListingCase{"nameEndsAtFirstBlank", "FOO.ZIP X\r\n", 1, 100},
                      ListingCase{"lastLineWithoutEnd", "FOO.ZIP\r\nA.ZIP", 2, 107}),
    [](const auto& param) { return std::string(param.param.label); });

// None is different from totals of zero: a listing with only continuation lines gives a count of
// 0, but an absent or zero-length one gives no totals at all.
TEST(MeasureArea, MissingOrEmptyListingGivesNoneAndStaysAsItWas) {
  BbsTree tree;
  tree.makeDirectory("AREA");
  TreeFileSystem fs(tree);
  EXPECT_FALSE(measureArea(fs, PathStarts{}, areaAt("AREA", "AREA\\FILES.BBS")));
  EXPECT_FALSE(tree.exists("AREA/FILES.BBS"));
  tree.writeFile("AREA/FILES.BBS", "");
  EXPECT_FALSE(measureArea(fs, PathStarts{}, areaAt("AREA", "AREA\\FILES.BBS")));
  EXPECT_EQ(tree.read("AREA/FILES.BBS"), "");
}

// The area's directory is opened at the first entry line, so a listing without one succeeds even
// though the directory doesn't exist.
TEST(MeasureArea, ContinuationLinesNeedNoDirectory) {
  BbsTree tree;
  tree.writeFile("L.BBS", " only a description\r\n");
  TreeFileSystem fs(tree);
  std::optional<AreaTotals> totals =
      measureArea(fs, PathStarts{}, areaAt("NO\\SUCH\\DIR", "L.BBS"));
  ASSERT_TRUE(totals);
  EXPECT_EQ(totals->fileCount, 0);
}

struct FailureCase {
  const char* label;
  std::string directory;
  std::string listingPath;
  std::string listing;  // written to L.BBS unless empty
  int errorNumber;
  Location location;
};

class MeasureAreaFailure : public ::testing::TestWithParam<FailureCase> {};

// No fault is injected here; the wrapper serves to show that no handle stays open once the
// exception has left measureArea.
TEST_P(MeasureAreaFailure, EndsTheRunWithItsNumber) {
  const FailureCase& c = GetParam();
  BbsTree tree;
  tree.makeDirectory("AREA");
  tree.makeDirectory("ADIR.BBS");
  // Rows with an empty `listing` leave L.BBS absent, and their listing paths name something else,
  // so they fail before any entry is read.
  if (!c.listing.empty()) tree.writeFile("L.BBS", c.listing);
  TreeFileSystem fs(tree);
  FaultInjectingFileSystem tracking(fs);
  try {
    measureArea(tracking, PathStarts{}, areaAt(c.directory, c.listingPath));
    FAIL() << c.label << ": no failure";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.errorNumber(), c.errorNumber) << c.label;
    EXPECT_EQ(failure.location(), c.location) << c.label;
  }
  EXPECT_TRUE(tracking.openHandles().empty()) << c.label;
}

// The location tells apart rows that share a number. An entry's name is checked before the area's
// directory is opened, so the rows about the directory need a valid entry such as A.ZIP to get as
// far as opening it.
INSTANTIATE_TEST_SUITE_P(
    Rows, MeasureAreaFailure,
    ::testing::Values(
        FailureCase{"emptyListingPath", "AREA", "", "", 64, Location::listingLookup},
        FailureCase{"wildcardInListingPath", "AREA", "L*.BBS", "", 64, Location::listingLookup},
        FailureCase{"entryStartsWithStar", "AREA", "L.BBS", "*.ZIP\r\n", 64,
                    Location::areaFileLookup},
        FailureCase{"questionMarkInEntry", "AREA", "L.BBS", "A?.ZIP\r\n", 64,
                    Location::areaFileLookup},
        FailureCase{"wildcardInDirectory", "AR*A", "L.BBS", "A.ZIP\r\n", 64,
                    Location::areaDirectoryOpen},
        FailureCase{"listingDirectoryMissing", "AREA", "NODIR\\L.BBS", "", 76,
                    Location::listingLookup},
        FailureCase{"areaDirectoryMissing", "NODIR", "L.BBS", "A.ZIP\r\n", 76,
                    Location::areaDirectoryOpen},
        FailureCase{"listingIsADirectory", "AREA", "ADIR.BBS", "", 75, Location::listingOpen}),
    [](const auto& param) { return std::string(param.param.label); });

// Needs a host and a user for which removing the permission bits really stops a read; elsewhere
// the listing would open and no failure would come.
TEST(MeasureArea, UnreadableListingIsRefused) {
  if (!testHost().hasPermissionBits) GTEST_SKIP() << "no file mode that refuses reading here";
  if (readsEveryFile()) GTEST_SKIP() << "root reads every file";
  BbsTree tree;
  tree.writeFile("L.BBS", "A\r\n");
  std::filesystem::permissions(tree.path("L.BBS"), std::filesystem::perms::none);
  TreeFileSystem fs(tree);
  try {
    measureArea(fs, PathStarts{}, areaAt("", "L.BBS"));
    FAIL() << "no failure";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.errorNumber(), 75);
  }
}

// Counts the directory reads the measuring makes.
class CountingDirectoryReads : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  HostResult<std::vector<std::string>> readDirectory(int dir) override {
    ++reads;
    return ForwardingFileSystem::readDirectory(dir);
  }
  // Atomic because the pool's threads may read directories at the same time.
  std::atomic<int> reads{0};
};

// On a host that ignores case, the names would be found as written and the index might never be
// read, so the count of one would not hold.
TEST(MeasureArea, ASubdirectoryNamedThroughSeparatorsIsReadOncePerArea) {
  KEMBRIX_NEEDS_CASE_SENSITIVE_NAMES();
  // Entries in another case than on disk, so each needs the index of S.
  BbsTree tree;
  std::string listing;
  std::uint64_t expected = 0;
  for (int i = 0; i < 300; ++i) {
    listing += numbered("S\\F", i, ".ZIP") + "\r\n";
    tree.writeSparseFile(numbered("AREA/S/f", i, ".zip"), static_cast<std::uint64_t>(i));
    expected += static_cast<std::uint64_t>(i);
  }
  tree.writeFile("AREA/FILES.BBS", listing);
  TreeFileSystem fs(tree);
  for (bool onPool : {false, true}) {
    CountingDirectoryReads counted(fs);
    // A new pool and counter for each pass keep an index read in one pass from hiding a read in
    // the other.
    LookupPool pool({4, 8});
    std::optional<AreaTotals> totals =
        measureArea(counted, PathStarts{}, areaAt("AREA", "AREA\\FILES.BBS"), nullptr, nullptr,
                    {onPool ? &pool : nullptr, true});
    ASSERT_TRUE(totals) << (onPool ? "on a pool" : "one thread");
    EXPECT_EQ(totals->fileCount, 300) << (onPool ? "on a pool" : "one thread");
    EXPECT_EQ(totals->byteTotal, expected) << (onPool ? "on a pool" : "one thread");
    // One read for 300 entries means that the index of S is shared, also between threads that need
    // it at once.
    EXPECT_EQ(counted.reads.load(), 1) << (onPool ? "on a pool" : "one thread");
  }
}

// Each length fits in 32 unsigned bits but the sum doesn't: it would wrap to 1,705,032,704.
TEST(MeasureArea, TotalsStayExactPastThirtyTwoBits) {
  BbsTree tree;
  tree.writeSparseFile("AREA/HUGE1", 3'000'000'000);
  tree.writeSparseFile("AREA/HUGE2", 3'000'000'000);
  tree.writeFile("AREA/FILES.BBS", "HUGE1\r\nHUGE2\r\n");
  TreeFileSystem fs(tree);
  std::optional<AreaTotals> totals =
      measureArea(fs, PathStarts{}, areaAt("AREA", "AREA\\FILES.BBS"));
  ASSERT_TRUE(totals);
  EXPECT_EQ(totals->byteTotal, 6'000'000'000u);
}

// 40,000 entries pass the signed 16-bit limit of 32,767, and their 80,000 bytes pass the unsigned
// one of 65,535. The one two-byte file is added again for each line that names it.
TEST(MeasureArea, CountsStayExactPastSixteenBits) {
  BbsTree tree;
  std::string listing;
  for (int i = 0; i < 40000; ++i) listing += "A.ZIP\r\n";
  tree.writeFile("AREA/FILES.BBS", listing);
  tree.writeFile("AREA/a.zip", "xy");
  TreeFileSystem fs(tree);
  std::optional<AreaTotals> totals =
      measureArea(fs, PathStarts{}, areaAt("AREA", "AREA\\FILES.BBS"));
  ASSERT_TRUE(totals);
  EXPECT_EQ(totals->fileCount, 40000);
  EXPECT_EQ(totals->byteTotal, 80000u);
}

}  // namespace

}  // namespace kembrix
