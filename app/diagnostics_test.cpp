// What a whole run writes to standard error, and that it writes nothing else.
#include "app/diagnostics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "testing/bbs_tree.h"
#include "testing/break_on_call.h"
#include "testing/tree_run.h"

namespace kembrix {

namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class Diagnostics : public ::testing::Test {
 protected:
  void SetUp() override { tree.makeStandardBbs("Sam"); }
  std::vector<std::string> stderrLines(const std::string& argument = "0") {
    TreeRun result = runInTree(tree, argument);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(result.standardError.empty() || result.standardError.back() == '\n');
    return linesOf(result.standardError);
  }
  BbsTree tree;
};

TEST_F(Diagnostics, HealthyRunSaysNothing) {
  tree.addAreaWithFiles(0, "Games", "GAMES", {"A.ZIP", " more", "B.ZIP"}, {{"a.zip", 1}});
  tree.addAreaWithFiles(0, "Continuations only", "CONT", {" a description"}, {});
  EXPECT_EQ(stderrLines(), std::vector<std::string>{});
}

TEST_F(Diagnostics, AMissingDatabaseIsNamedWithItsPaths) {
  std::filesystem::remove(tree.path("BBS/mwork/farea.dat"));
  EXPECT_EQ(stderrLines(), std::vector<std::string>{
                               "kembrix: warning: the area database BBS\\mwork\\farea.dat "
                               "(BBS/mwork/farea.dat) does not exist, so the list holds no area"});
}

TEST_F(Diagnostics, UnmappedDriveGetsItsFix) {
  tree.writeConfiguration("Q:\\KEMBRIX-NO-SUCH-ROOT", "Sam");
  EXPECT_EQ(stderrLines(), (std::vector<std::string>{
                               "kembrix: error 76 at pgm-ctr: 210: opening the area database: "
                               "Q:\\KEMBRIX-NO-SUCH-ROOT\\mwork\\farea.dat: /KEMBRIX-NO-SUCH-ROOT "
                               "does not exist",
                               "kembrix: drive Q: is not mapped; a line \"Q: <host directory>\" "
                               "after the second line of KEMBRIX.CFG maps it"}));
}

TEST_F(Diagnostics, MappedDirectoryThatDoesNotExistNamesItsLine) {
  tree.writeFile("KEMBRIX.CFG", "C:\\BBS\r\nSam\r\n\r\nC: drive_c\r\n");
  EXPECT_EQ(stderrLines(),
            (std::vector<std::string>{
                "kembrix: error 76 at pgm-ctr: 210: opening the area database: "
                "C:\\BBS\\mwork\\farea.dat: drive_c does not exist",
                "kembrix: drive C: is served by line 4 of KEMBRIX.CFG (\"C: drive_c\"); that "
                "directory does not exist",
                "kembrix: warning: line 4 of KEMBRIX.CFG maps drive C: to drive_c, which does not "
                "exist"}));
}

TEST_F(Diagnostics, DriveLineNoPathNeedsIsStillWarnedAbout) {
  tree.writeFile("KEMBRIX.CFG", "BBS\r\nSam\r\nD: /kembrix-no-such-cdrom\r\n");
  tree.addAreaWithFiles(0, "Games", "GAMES", {"A.ZIP"}, {{"A.ZIP", 1}});
  EXPECT_EQ(stderrLines(), (std::vector<std::string>{"kembrix: warning: line 3 of KEMBRIX.CFG "
                                                     "maps drive D: to /kembrix-no-such-cdrom, "
                                                     "which does not exist"}));
}

TEST_F(Diagnostics, LinefeedEndedConfigurationIsNamed) {
  tree.writeFile("KEMBRIX.CFG", "BBS\nSam\n");
  std::vector<std::string> lines = stderrLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 34), "kembrix: error 76 at pgm-ctr: 210:");
  EXPECT_EQ(lines[1],
            "kembrix: KEMBRIX.CFG has LF line ends; it needs CR LF (line 1 now runs on to the end "
            "of the file)");
}

TEST_F(Diagnostics, WildcardEntryNamesTheListingLineAndEntry) {
  tree.addAreaWithFiles(0, "Games", "GAMES", {"A.ZIP", " more", "DOOM?.ZIP  x"}, {});
  std::vector<std::string> lines = stderrLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "kembrix: error 64 at pgm-ctr: 360: looking up a file the listing names: area 1 "
            "\"Games\": DOOM?.ZIP  x: the name holds \"*\" or \"?\"");
  EXPECT_EQ(lines[1],
            "kembrix: line 3 of BBS/FILES/GAMES/FILES.BBS names \"DOOM?.ZIP  x\"; a file name "
            "cannot hold \"*\" or \"?\"");
}

TEST_F(Diagnostics, NotSetUpSaysWhich) {
  std::filesystem::remove(tree.path("KEMBRIX.CFG"));
  EXPECT_EQ(stderrLines(), std::vector<std::string>{"kembrix: not set up: there is no KEMBRIX.CFG "
                                                    "in the current directory " +
                                                    tree.top().string()});
  tree.writeFile("Kembrix.Cfg", "");
  EXPECT_EQ(stderrLines(), std::vector<std::string>{"kembrix: not set up: Kembrix.Cfg in the "
                                                    "current directory " +
                                                    tree.top().string() + " is empty"});
}

TEST_F(Diagnostics, BreakSaysTheDisplayFileWasLeftAsItWas) {
  tree.addAreaWithFiles(0, "Games", "GAMES", {"A.ZIP"}, {{"A.ZIP", 1}});
  tree.addAreaWithFiles(0, "More", "MORE", {"B.ZIP"}, {{"B.ZIP", 1}});
  TreeFileSystem fs(tree);
  FaultInjectingFileSystem tracking(fs);
  FakeBreaks breaks;
  pressBreakOn(tracking, breaks, callOn("openForReading", "FILES.BBS"));
  TreeRun result = runInTree(tree, "0", &tracking, &breaks);
  EXPECT_EQ(result.standardError,
            "kembrix: stopped by the break key; the display file BBS/display/dirs0.bbs was left "
            "as it was\n");
}

TEST_F(Diagnostics, WarningsForAreasThatNeedTheSysop) {
  tree.addAreaWithFiles(0, "Linefeeds", "LF", {}, {{"A.ZIP", 1}});
  tree.writeFile("BBS/FILES/LF/FILES.BBS", "A.ZIP\nB.ZIP\nC.ZIP\n");
  tree.addArea(0, "No listing", "BBS\\FILES\\NONE", "BBS\\FILES\\NONE\\FILES.BBS");
  tree.makeDirectory("BBS/FILES/NONE");
  tree.addAreaWithFiles(0, "Empty listing", "EMPTY", {}, {});
  tree.addAreaWithFiles(0, "CD not there", "CD", {"X.ZIP", "Y.ZIP"}, {});
  tree.addAreaWithFiles(0, "Some there", "SOME", {"X.ZIP", "Y.ZIP"}, {{"Y.ZIP", 0}});
  EXPECT_EQ(stderrLines(),
            (std::vector<std::string>{
                "kembrix: warning: area 1 \"Linefeeds\": the listing BBS/FILES/LF/FILES.BBS has "
                "LF line ends, so it counts as one entry, as the BBS counts it; it needs CR LF",
                "kembrix: warning: area 2 \"No listing\" is left out: its listing "
                "BBS\\FILES\\NONE\\FILES.BBS (BBS/FILES/NONE/FILES.BBS) does not exist",
                "kembrix: warning: area 3 \"Empty listing\" is left out: its listing "
                "BBS\\FILES\\EMPTY\\FILES.BBS (BBS/FILES/EMPTY/FILES.BBS) is empty",
                "kembrix: warning: area 4 \"CD not there\": none of the 2 files its listing names "
                "exists in BBS\\FILES\\CD (BBS/FILES/CD)"}));
  // The display file is what it always was: the LF listing counts as one entry.
  EXPECT_NE(tree.displayFile("0").find("Linefeeds" + std::string(26, ' ') + "@X0C   1@X0D"),
            std::string::npos);
}

TEST_F(Diagnostics, AtMostTwentyWarningsThenACount) {
  for (int i = 0; i < 23; ++i) {
    tree.addArea(0, "Gone " + std::to_string(i), "BBS", "BBS\\NONE.BBS");
  }
  std::vector<std::string> lines = stderrLines();
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[19].substr(0, 36), "kembrix: warning: area 20 \"Gone 19\" ");
  EXPECT_EQ(lines[20], "kembrix: and 3 more warnings");
}

TEST_F(Diagnostics, HostileNamesNeverReachTheTerminalRaw) {
  const std::string hostile =
      "\x1b]0;owned\x07\x1b[2J\r\x9b"
      "31m\xc2\x9b"
      "1m\x7f";
  tree.addArea(0, hostile, "BBS\\" + hostile, "BBS\\" + hostile + "\\FILES.BBS");
  TreeRun result = runInTree(tree, "0");
  ASSERT_FALSE(result.standardError.empty());
  const std::string& text = result.standardError;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    EXPECT_TRUE(c >= 0x20 || c == '\n') << "control byte " << int(c) << " at " << i;
    EXPECT_NE(c, 0x7f) << i;
    if (c == 0xc2 && i + 1 < text.size()) {
      auto next = static_cast<unsigned char>(text[i + 1]);
      EXPECT_FALSE(next >= 0x80 && next <= 0x9f) << "a C1 control at " << i;
    }
  }
  EXPECT_EQ(linesOf(text).size(), 1u);  // the CR and LF in the name end no line
  EXPECT_NE(text.find("\u2190]0;owned\u2022\u2190[2J\u266a\u00a231m"), std::string::npos) << text;
}

// The composition alone: every ending of a failure has its words.
TEST(RunDiagnosticsText, FailureWithoutSubjectStillNamesItsOperation) {
  RunDiagnostics diagnostics;
  diagnostics.failed(RunFailure(61, Location::displayWrite), RunSettings{});
  EXPECT_EQ(diagnostics.text(),
            "kembrix: error 61 at pgm-ctr: 420: writing the display file: a write stored fewer "
            "bytes than it was given (disk full)\n");
  RunDiagnostics memory;
  memory.outOfMemory();
  EXPECT_EQ(memory.text(), "kembrix: error 7: out of memory\n");
}

}  // namespace

}  // namespace kembrix
