/*
 * Drives complete runs in process over a BbsTree and checks what they leave behind: the display
 * file, the screen rows, the exit status, standard error and the tree itself. A test fills the
 * tree, takes a snapshot where it must prove that nothing else changed, and starts the run through
 * the fixture's run() or, when it needs break keys, a clock or its own tree, through runInTree().
 * A FaultInjectingFileSystem laid over the tree's file system tells which handles are still open
 * and which calls were made.
 */
#include "app/run.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "testing/area_record_bytes.h"
#include "testing/bbs_tree.h"
#include "testing/break_on_call.h"
#include "testing/failure_scenarios.h"
#include "testing/fault_injecting_file_system.h"
#include "testing/host_only.h"
#include "testing/tree_run.h"

namespace kembrix {

namespace {

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override { tree.makeStandardBbs("Sam"); }
  // Lays new file systems over the same tree at each call, so a test may run twice and the handle
  // check covers each run on its own.
  TreeRun run(const std::string& argument) {
    TreeFileSystem fs(tree);
    FaultInjectingFileSystem tracking(fs);
    TreeRun result = runInTree(tree, argument, &tracking);
    EXPECT_TRUE(tracking.openHandles().empty()) << "a handle was left open";
    return result;
  }
  BbsTree tree;
};

// With the limit 20 the level 50 record is skipped but still counts, so the third record is area
// 3, not 2.
TEST_F(RunTest, TypicalRunListsAreasOneAndThree) {
  tree.addAreaWithFiles(10, "First", "ONE", {"A.ZIP"}, {{"A.ZIP", 10}});
  tree.addAreaWithFiles(50, "Second", "TWO", {"B.ZIP"}, {{"B.ZIP", 20}});
  tree.addAreaWithFiles(10, "Third", "THREE", {"C.ZIP", " more", "D.ZIP"}, {{"c.zip", 30}});
  auto before = tree.snapshot();
  TreeRun result = run("20");
  EXPECT_EQ(result.exitStatus, 0);
  std::string file = tree.displayFile("20");
  EXPECT_NE(file.find(" @X0A  1@X0B   First"), std::string::npos);
  EXPECT_EQ(file.find("Second"), std::string::npos);
  // The name column is 35 wide: 5 letters and 30 blanks. The count is 2 because the line starting
  // with a blank is no entry of its own, and the total is 30 because C.ZIP matches c.zip whatever
  // the case while D.ZIP does not exist and adds nothing.
  EXPECT_NE(file.find(" @X0A  3@X0B   Third" + std::string(30, ' ') + "@X0C   2@X0D" +
                      std::string(7, ' ') + "        30@X0F"),
            std::string::npos);
  EXPECT_LT(file.find("First"), file.find("Third"));
  EXPECT_EQ(file.substr(file.size() - 2), "\r\n");
  expectOnlyDisplayFileChanged(before, tree.snapshot(), "BBS/display/dirs20.bbs");
  EXPECT_EQ(screenRow(result.screen, 6), "                          Processing File Area    3");
  EXPECT_EQ(screenRow(result.screen, 9).substr(0, 3), "\u2551");  // the finish box
}

TEST_F(RunTest, AllLevelsWriteDirsAll) {
  tree.addAreaWithFiles(9999, "Top", "TOP", {"A"}, {});
  run("all");
  EXPECT_NE(tree.displayFile("ALL").find("Top"), std::string::npos);
  EXPECT_NE(screenRow(run("").screen, 5).find("Processing Security Level 9999"), std::string::npos);
}

TEST_F(RunTest, AreaWithoutListingIsShownButGetsNoLine) {
  tree.addArea(0, "No listing", "BBS\\FILES\\NONE", "BBS\\FILES\\NONE\\FILES.BBS");
  tree.makeDirectory("BBS/FILES/NONE");
  tree.addAreaWithFiles(0, "Has listing", "HAS", {"X"}, {});
  TreeRun result = run("0");
  std::string file = tree.displayFile("0");
  EXPECT_EQ(file.find("No listing"), std::string::npos);
  EXPECT_NE(file.find(" @X0A  2@X0B   Has listing"), std::string::npos);
}

TEST_F(RunTest, EveryRecordAboveTheLimitLeavesTheFieldBlank) {
  tree.addAreaWithFiles(100, "High", "HIGH", {"X"}, {});
  TreeRun result = run("10");
  EXPECT_EQ(screenRow(result.screen, 6), "                          Processing File Area");
  EXPECT_EQ(tree.displayFile("10").find("High"), std::string::npos);
}

TEST_F(RunTest, NotSetUpCreatesNothing) {
  std::filesystem::remove(tree.path("KEMBRIX.CFG"));
  auto before = tree.snapshot();
  TreeRun result = run("10");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(tree.snapshot(), before);
  EXPECT_NE(screenRow(result.screen, 5).find("Please set up the program!"), std::string::npos);

  // An empty configuration counts as not set up, like a missing one. The snapshot is taken again
  // because writing the empty file changed the tree.
  tree.writeFile("KEMBRIX.CFG", "");
  before = tree.snapshot();
  run("10");
  EXPECT_EQ(tree.snapshot(), before);
}

// The whole run on the fake clock: the beep (8-9 ticks) and the 55-tick pause
// are all the time a run that is not set up takes, about 3.45 s.
TEST_F(RunTest, NotSetUpShowsTheMessageForAboutThreeAndAHalfSeconds) {
  std::filesystem::remove(tree.path("KEMBRIX.CFG"));
  FakeClock clock;
  const std::int64_t start = clock.now();
  TreeRun result = runInTree(tree, "5", nullptr, nullptr, &clock);
  EXPECT_EQ(screenRow(result.screen, 5), "                       ProPlease set up the program!");
  const std::int64_t took = clock.now() - start;
  // The clock counts nanoseconds. At about 54.9 ms a tick, 8 + 55 ticks take about 3.46 s and 9 +
  // 55 about 3.515 s, so both beep lengths fit between the bounds.
  EXPECT_GT(took, 3'400'000'000);
  EXPECT_LT(took, 3'520'000'000);
}

// Each shared failure scenario, run in this process.
class FailedRun : public RunTest, public ::testing::WithParamInterface<FailureScenario> {
 protected:
  void SetUp() override { makeFailureScenarioBbs(tree); }
};

TEST_P(FailedRun, ReportsOnRowSevenAndLeavesTheBbsAsItWas) {
  const FailureScenario& c = GetParam();
  if (!hostHoldsName(c.argument)) {
    GTEST_SKIP() << "the display file dirs" << c.argument << ".bbs cannot exist on this host";
  }
  auto before = arrangeFailure(tree, c);
  TreeRun result = run(c.argument);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(screenRow(result.screen, 7), c.report) << c.label;
  EXPECT_EQ(result.screen.at(7, 1).attribute, 7) << c.label;
  EXPECT_EQ(screenRow(result.screen, 9), "") << c.label << ": no finish box";
  EXPECT_EQ(result.standardError, standardErrorOf(c)) << c.label;
  expectTreeAfterFailure(tree, c, before);
}

// The label becomes part of the test's name, so each must be unique and hold nothing but letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Endings, FailedRun, ::testing::ValuesIn(failureScenarios()),
                         [](const auto& param) { return std::string(param.param.label); });

// A record exists by the length of the file, not by its content, and its level 0 is within the
// limit 0. So it is listed like any other, and its empty fields then end the run.
TEST_F(RunTest, RecordOfNulBytesStopsTheRunWith64) {
  // Level 0 and empty fields: every byte of the record is NUL.
  tree.writeFile("BBS/mwork/farea.dat", areaRecordBytes(0, "", "", ""));
  EXPECT_EQ(screenRow(run("0").screen, 7), "Error 64 at pgm-ctr: 310");
}

TEST_F(RunTest, BreakDuringTheWalkEndsSilentlyAndKeepsYesterdaysList) {
  // The new list is built under another name and renamed at the end, so a break before that must
  // leave this text untouched.
  tree.writeFile("BBS/display/dirs0.bbs", "yesterday's list");
  for (int i = 0; i < 5; ++i) {
    // Appended, not `"A" + ...`: GCC 12 at -O3 sees a false overlap in the latter.
    std::string directory = "A";
    directory += std::to_string(i);
    tree.addAreaWithFiles(0, "Area", directory, {"X"}, {});
  }
  TreeFileSystem fs(tree);
  FaultInjectingFileSystem tracking(fs);
  FakeBreaks breaks;
  // Press the break key while the second area is measured.
  pressBreakOn(tracking, breaks, callOn("openForReading", "FILES.BBS"), 2);
  TreeRun result = runInTree(tree, "0", &tracking, &breaks);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(tracking.openHandles().empty());
  EXPECT_EQ(breaks.discards, 1);
  EXPECT_EQ(tree.displayFile("0"), "yesterday's list");
  EXPECT_FALSE(tree.exists("BBS/display/.dirs0.bbs.kembrix-new"));
  // Acted on inside the second area, before its entry was looked up: after
  // its listing opened, the run only cleaned up.
  const std::vector<std::string>& log = tracking.callLog();
  // The search runs backwards, and base() turns its hit into the position just after the last
  // openForReading, so the loop below sees the calls made after that opening.
  auto listingOpened = std::find(log.rbegin(), log.rend(), "openForReading").base();
  for (auto call = listingOpened; call != log.end(); ++call) {
    EXPECT_TRUE(*call == "read" || *call == "close" || *call == "removeAt") << *call;
  }
  EXPECT_EQ(screenRow(result.screen, 6), "                          Processing File Area    2");
  EXPECT_EQ(screenRow(result.screen, 7), "");
  EXPECT_EQ(screenRow(result.screen, 9), "");
}

TEST_F(RunTest, BreakAfterTheLastAreaLeavesACompleteFileAndNoFinishBox) {
  tree.addAreaWithFiles(0, "Area", "ONLY", {"X"}, {{"X", 1}});
  TreeFileSystem fs(tree);
  FaultInjectingFileSystem tracking(fs);
  FakeBreaks breaks;
  // Putting the new display file in place: it is complete by then.
  pressBreakOn(tracking, breaks, callOn("renameAt"));
  TreeRun result = runInTree(tree, "0", &tracking, &breaks);
  EXPECT_TRUE(tracking.openHandles().empty());
  EXPECT_NE(tree.displayFile("0").find("Kembrix - The Orbisk"), std::string::npos);
  EXPECT_EQ(screenRow(result.screen, 8), "");
  EXPECT_EQ(result.standardError,
            shownHostPath("kembrix: stopped by the break key after the display file "
                          "BBS/display/dirs0.bbs was complete\n"));
}

}  // namespace

namespace {

TEST(RunOnOddData, RandomDatabasesEndWithAFileOrAReport) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    BbsTree tree;
    tree.makeStandardBbs();
    std::string bytes;
    unsigned state = seed;
    // Seed 1 gives 1197 bytes, less than one 1280-byte record, and seed 6 gives 6182, four records
    // and a piece, so cut-off records are covered too.
    std::size_t size = 200 + (seed * 997) % 6000;
    for (std::size_t i = 0; i < size; ++i) {
      // Wrapping unsigned arithmetic makes the same bytes for a seed each time, so a failing seed
      // can be repeated. The byte comes from bit 16 upwards because the lowest bits of such a
      // generator repeat after a few steps.
      state = state * 1103515245u + 12345u;
      bytes += static_cast<char>(state >> 16);
    }
    tree.writeFile("BBS/mwork/farea.dat", bytes);
    auto before = tree.snapshot();
    TreeFileSystem fs(tree);
    FaultInjectingFileSystem tracking(fs);
    TreeRun result = runInTree(tree, "ALL", &tracking);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(tracking.openHandles().empty()) << "seed " << seed;
    bool finished = result.transcript.find("Freeware for sysops") != std::string::npos;
    bool failed = result.transcript.find("Error ") != std::string::npos;
    EXPECT_NE(finished, failed) << "seed " << seed << "\n" << result.transcript;
    EXPECT_EQ(tree.read("BBS/mwork/farea.dat"), bytes);
    for (const auto& [name, entry] : before) {
      // The display directory is where the run writes. Each file recorded elsewhere must be
      // unchanged and still there, since at() throws for a lost name.
      if (name.rfind("BBS/display", 0) == 0) continue;
      EXPECT_EQ(tree.snapshot().at(name), entry) << name;
    }
  }
}

TEST(RunOnOddData, NulAndCodePageBytesInNamesAreWrittenUnchanged) {
  BbsTree tree;
  tree.makeStandardBbs(
      "Sys\x8E"
      "op");
  std::string name = "Caf\x82 \x01\xB0\xDB";
  // Byte 8E is the capital A with diaeresis in DOS code page 437, and C3 84 below is the same
  // letter in UTF-8, so the look-up has to convert the name. The literals are split because a hex
  // escape would otherwise swallow the B and E that follow.
  tree.addAreaWithFiles(0, name, "CP",
                        {"\x8E"
                         "BER.TXT"},
                        {});
  tree.writeFile(
      "BBS/FILES/CP/\xC3\x84"
      "BER.TXT",
      "12345");  // stored in UTF-8 on disk
  runInTree(tree, "0");
  std::string file = tree.displayFile("0");
  EXPECT_NE(file.find("Sysop: Sys\x8E"
                      "op\r\n"),
            std::string::npos);
  // The padding counts bytes: the name has 8, so 27 blanks follow. The total 5 shows that the
  // UTF-8 name was found.
  EXPECT_NE(file.find("   " + name + std::string(35 - name.size(), ' ') + "@X0C   1@X0D" +
                      std::string(7, ' ') + "         5@X0F"),
            std::string::npos);
}

TEST(RunOnOddData, SparseFilesPastFourGigabytesAddUpExactly) {
  BbsTree tree;
  tree.makeStandardBbs();
  tree.addAreaWithFiles(
      0, "Huge", "HUGE", {"A", "B", "C", "D"},
      {{"A", 3'000'000'000}, {"B", 3'000'000'000}, {"C", 3'000'000'000}, {"D", 3'000'000'000}});
  tree.addAreaWithFiles(0, "Big", "BIG", {"A", "B"}, {{"A", 3'000'000'000}, {"B", 3'000'000'000}});
  runInTree(tree, "0");
  std::string file = tree.displayFile("0");
  // 12000000000 has eleven digits, one more than the column's ten, so it is printed in full behind
  // a % sign, while 6000000000 just fills the column. Neither sum fits in 32 bits.
  EXPECT_NE(file.find("@X0C   4@X0D       %12000000000@X0F"), std::string::npos);
  EXPECT_NE(file.find("@X0C   2@X0D       6000000000@X0F"), std::string::npos);
}

TEST(RunOnOddData, FortyThousandRecordsKeepExactAreaNumbers) {
  BbsTree tree;
  tree.makeStandardBbs();
  tree.writeFile("BBS/L.BBS", "X\r\n");
  std::string bytes;
  for (int i = 1; i <= 40000; ++i) {
    // Records 32768, one past the largest signed 16-bit number, and 40000 are the two within the
    // limit 0. The other 39998 are skipped but must still be counted.
    bytes += areaRecordBytes(i == 32768 || i == 40000 ? 0 : 50, "A", "BBS", "BBS\\L.BBS");
  }
  tree.writeFile("BBS/mwork/farea.dat", bytes);
  TreeRun result = runInTree(tree, "0");
  std::string file = tree.displayFile("0");
  EXPECT_NE(file.find(" @X0A%32768@X0B"), std::string::npos);
  EXPECT_NE(file.find(" @X0A%40000@X0B"), std::string::npos);
  EXPECT_EQ(screenRow(result.screen, 6), "                          Processing File Area  %40000");
}

}  // namespace

}  // namespace kembrix
