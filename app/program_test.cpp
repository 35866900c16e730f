// The built program, run as a sysop runs it: real process, real files,
// output not a terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "testing/bbs_tree.h"
#include "testing/run_program.h"

namespace {

std::string reportLine(const std::string& transcript) {
  std::smatch match;
  static const std::regex report("Error [0-9]+( at pgm-ctr: [0-9]+)?");
  if (std::regex_search(transcript, match, report)) return match.str();
  return "";
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.makeStandardBbs("Sam");
    tree.addAreaWithFiles(10, "Games", "GAMES", {"DOOM.ZIP  a game", "QUAKE.ZIP"},
                          {{"doom.zip", 1000}, {"QUAKE.ZIP", 24}});
  }
  ProgramRun run(const std::vector<std::string>& args, const ProgramOptions& options = {}) {
    ProgramRun result = runProgram(tree.top(), args, options);
    EXPECT_EQ(result.exitStatus, 0);
    return result;
  }
  BbsTree tree;
};

TEST_F(ProgramTest, NormalRunPrintsTheFinalScreenAsPlainText) {
  ProgramRun result = run({"10"});
  EXPECT_EQ(result.output.find('\x1b'), std::string::npos);
  EXPECT_EQ(result.output.find('\a'), std::string::npos);
  EXPECT_NE(result.output.find("                       Processing Security Level 10\n"
                               "                          Processing File Area    1\n"),
            std::string::npos);
  EXPECT_NE(result.output.find("Freeware for sysops"), std::string::npos);
  EXPECT_EQ(result.output.substr(result.output.size() - 4),
            "\xE2\x95\x9D\n");  // box corner, then LF
  std::string file = tree.displayFile("10");
  EXPECT_NE(file.find(" @X0A  1@X0B   Games" + std::string(30, ' ') + "@X0C   2@X0D" +
                      std::string(7, ' ') + "      1024@X0F\r\n"),
            std::string::npos);
}

TEST_F(ProgramTest, ShellWordsFormOneArgumentText) {
  run({"10", "20"});
  EXPECT_TRUE(tree.exists("BBS/display/dirs10 20.bbs"));
  run({"--help"});
  EXPECT_TRUE(tree.exists("BBS/display/dirs--help.bbs"));
}

struct HostFailureCase {
  const char* label;
  std::function<void(BbsTree&)> arrange;
  std::string argument;
  std::string report;
};

class ProgramFailure : public ProgramTest, public ::testing::WithParamInterface<HostFailureCase> {};

TEST_P(ProgramFailure, EndsWithTheReportAndStatusZero) {
  GetParam().arrange(tree);
  ProgramRun result = run({GetParam().argument});
  EXPECT_EQ(reportLine(result.output), GetParam().report) << GetParam().label << "\n"
                                                          << result.output;
}

namespace fs = std::filesystem;
INSTANTIATE_TEST_SUITE_P(
    RealHost, ProgramFailure,
    ::testing::Values(
        HostFailureCase{"displayFileIsDevFull",
                        [](BbsTree& bbs) {
                          fs::create_symlink("/dev/full", bbs.path("BBS/display/dirs10.bbs"));
                        },
                        "10", "Error 61 at pgm-ctr: 420"},
        HostFailureCase{"databaseIsADirectory",
                        [](BbsTree& bbs) {
                          fs::remove(bbs.path("BBS/mwork/farea.dat"));
                          bbs.makeDirectory("BBS/mwork/farea.dat");
                        },
                        "10", "Error 75 at pgm-ctr: 210"},
        HostFailureCase{"configurationIsADirectory",
                        [](BbsTree& bbs) {
                          fs::remove(bbs.path("KEMBRIX.CFG"));
                          bbs.makeDirectory("KEMBRIX.CFG");
                        },
                        "10", "Error 75 at pgm-ctr: 120"},
        HostFailureCase{"listingIsADirectory",
                        [](BbsTree& bbs) {
                          fs::remove(bbs.path("BBS/FILES/GAMES/FILES.BBS"));
                          bbs.makeDirectory("BBS/FILES/GAMES/FILES.BBS");
                        },
                        "10", "Error 75 at pgm-ctr: 320"},
        HostFailureCase{"noMwork", [](BbsTree& bbs) { fs::remove_all(bbs.path("BBS/mwork")); },
                        "10", "Error 76 at pgm-ctr: 210"},
        HostFailureCase{"noDisplayDirectory",
                        [](BbsTree& bbs) { fs::remove_all(bbs.path("BBS/display")); }, "10",
                        "Error 76 at pgm-ctr: 410"},
        HostFailureCase{"noBbsRoot", [](BbsTree& bbs) { bbs.writeConfiguration("NOWHERE", "S"); },
                        "10", "Error 76 at pgm-ctr: 210"},
        HostFailureCase{"noListingDirectory",
                        [](BbsTree& bbs) { bbs.addArea(0, "X", "BBS", "BBS\\NODIR\\FILES.BBS"); },
                        "10", "Error 76 at pgm-ctr: 310"},
        HostFailureCase{"noAreaDirectory",
                        [](BbsTree& bbs) {
                          bbs.writeFile("BBS/L.BBS", "A.ZIP\r\n");
                          bbs.addArea(0, "X", "BBS\\NODIR", "BBS\\L.BBS");
                        },
                        "10", "Error 76 at pgm-ctr: 350"},
        HostFailureCase{"starInLevelTag", [](BbsTree&) {}, "*", "Error 64 at pgm-ctr: 410"},
        HostFailureCase{"questionMarkInLevelTag", [](BbsTree&) {}, "1?",
                        "Error 64 at pgm-ctr: 410"},
        HostFailureCase{"starInListingPath",
                        [](BbsTree& bbs) { bbs.addArea(0, "X", "BBS", "BBS\\*.BBS"); }, "10",
                        "Error 64 at pgm-ctr: 310"},
        HostFailureCase{"emptyListingPath", [](BbsTree& bbs) { bbs.addArea(0, "X", "BBS", ""); },
                        "10", "Error 64 at pgm-ctr: 310"},
        HostFailureCase{"entryBeginsWithStar",
                        [](BbsTree& bbs) { bbs.addAreaWithFiles(0, "X", "S", {"*.ZIP  all"}, {}); },
                        "10", "Error 64 at pgm-ctr: 360"},
        HostFailureCase{"questionMarkInEntry",
                        [](BbsTree& bbs) { bbs.addAreaWithFiles(0, "X", "Q", {"A?.ZIP"}, {}); },
                        "10", "Error 64 at pgm-ctr: 360"}),
    [](const auto& param) { return std::string(param.param.label); });

TEST_F(ProgramTest, TooFewDescriptorsIsError67) {
#ifdef KEMBRIX_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
#endif
  // Somewhere between "cannot even open the configuration" and "enough",
  // every limit ends in error 67 or in a whole run, never anything else.
  bool sawListingRefused = false;
  for (long limit = 4; limit <= 12; ++limit) {
    ProgramRun result = run({"10"}, ProgramOptions{limit});
    std::string report = reportLine(result.output);
    if (report.empty()) {
      EXPECT_NE(result.output.find("Freeware for sysops"), std::string::npos) << limit;
      continue;
    }
    EXPECT_EQ(report.substr(0, 9), "Error 67 ") << "limit " << limit << ": " << report;
    if (report == "Error 67 at pgm-ctr: 310" || report == "Error 67 at pgm-ctr: 320") {
      sawListingRefused = true;
    }
  }
  EXPECT_TRUE(sawListingRefused);
}

TEST_F(ProgramTest, FullNonBlockingOutputIsWaitedForNeverDropped) {
  const std::string whole = run({"10"}).output;
  ProgramOptions slow;
  slow.slowNonBlockingOutput = true;
  EXPECT_EQ(run({"10"}, slow).output, whole);
}

TEST_F(ProgramTest, NotSetUpShowsTheMessageForAboutThreeAndAHalfSeconds) {
  fs::remove(tree.path("KEMBRIX.CFG"));
  auto before = tree.snapshot();
  auto start = std::chrono::steady_clock::now();
  ProgramRun result = run({"5"});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 3.38);
  EXPECT_LT(seconds, 4.5);
  EXPECT_NE(result.output.find("ProPlease set up the program!\n"), std::string::npos);
  EXPECT_EQ(tree.snapshot(), before);
}

TEST(ExampleBbs, BundledExampleRunsFromItsFolder) {
  BbsTree copy;
  fs::copy(fs::path(KEMBRIX_SOURCE_DIR) / "examples", copy.top(), fs::copy_options::recursive);
  ProgramRun result = runProgram(copy.top(), {"20"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(reportLine(result.output), "");
  std::string file = copy.read("bbs/display/dirs20.bbs");
  EXPECT_NE(file.find(" @X0A  1@X0B   Games Area"), std::string::npos);
  EXPECT_NE(file.find("Shareware Utilities and Programs for DOS\r\n"), std::string::npos);
  EXPECT_EQ(file.find("Sysop Tools"), std::string::npos);
}

}  // namespace
