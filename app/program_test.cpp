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

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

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
  std::string diagnostic;  // the line on standard error (after "kembrix: ")
};

class ProgramFailure : public ProgramTest, public ::testing::WithParamInterface<HostFailureCase> {};

TEST_P(ProgramFailure, EndsWithTheReportAndStatusZero) {
  GetParam().arrange(tree);
  ProgramRun result = run({GetParam().argument});
  EXPECT_EQ(reportLine(result.output), GetParam().report) << GetParam().label << "\n"
                                                          << result.output;
  EXPECT_EQ(firstLine(result.standardError), "kembrix: " + GetParam().diagnostic)
      << GetParam().label;
}

namespace fs = std::filesystem;
INSTANTIATE_TEST_SUITE_P(
    RealHost, ProgramFailure,
    ::testing::Values(
        HostFailureCase{
            "displayFileIsDevFull",
            [](BbsTree& bbs) {
              fs::create_symlink("/dev/full", bbs.path("BBS/display/dirs10.bbs"));
            },
            "10", "Error 61 at pgm-ctr: 420",
            "error 61 at pgm-ctr: 420: writing the display file: BBS\\display\\dirs10.bbs: "
            "BBS/display/dirs10.bbs: no space left on the device"},
        HostFailureCase{"databaseIsADirectory",
                        [](BbsTree& bbs) {
                          fs::remove(bbs.path("BBS/mwork/farea.dat"));
                          bbs.makeDirectory("BBS/mwork/farea.dat");
                        },
                        "10", "Error 75 at pgm-ctr: 210",
                        "error 75 at pgm-ctr: 210: opening the area database: "
                        "BBS\\mwork\\farea.dat: BBS/mwork/farea.dat is a directory"},
        HostFailureCase{
            "configurationIsADirectory",
            [](BbsTree& bbs) {
              fs::remove(bbs.path("KEMBRIX.CFG"));
              bbs.makeDirectory("KEMBRIX.CFG");
            },
            "10", "Error 75 at pgm-ctr: 120",
            "error 75 at pgm-ctr: 120: opening KEMBRIX.CFG: KEMBRIX.CFG is a directory"},
        HostFailureCase{"listingIsADirectory",
                        [](BbsTree& bbs) {
                          fs::remove(bbs.path("BBS/FILES/GAMES/FILES.BBS"));
                          bbs.makeDirectory("BBS/FILES/GAMES/FILES.BBS");
                        },
                        "10", "Error 75 at pgm-ctr: 320",
                        "error 75 at pgm-ctr: 320: opening the area's listing: area 1 \"Games\": "
                        "BBS\\FILES\\GAMES\\FILES.BBS: BBS/FILES/GAMES/FILES.BBS is a directory"},
        HostFailureCase{"noMwork", [](BbsTree& bbs) { fs::remove_all(bbs.path("BBS/mwork")); },
                        "10", "Error 76 at pgm-ctr: 210",
                        "error 76 at pgm-ctr: 210: opening the area database: "
                        "BBS\\mwork\\farea.dat: BBS/mwork does not exist"},
        HostFailureCase{"noDisplayDirectory",
                        [](BbsTree& bbs) { fs::remove_all(bbs.path("BBS/display")); }, "10",
                        "Error 76 at pgm-ctr: 410",
                        "error 76 at pgm-ctr: 410: creating the display file: "
                        "BBS\\display\\dirs10.bbs: BBS/display does not exist"},
        HostFailureCase{"noBbsRoot", [](BbsTree& bbs) { bbs.writeConfiguration("NOWHERE", "S"); },
                        "10", "Error 76 at pgm-ctr: 210",
                        "error 76 at pgm-ctr: 210: opening the area database: "
                        "NOWHERE\\mwork\\farea.dat: NOWHERE does not exist"},
        HostFailureCase{"noListingDirectory",
                        [](BbsTree& bbs) { bbs.addArea(0, "X", "BBS", "BBS\\NODIR\\FILES.BBS"); },
                        "10", "Error 76 at pgm-ctr: 310",
                        "error 76 at pgm-ctr: 310: looking up the area's listing: area 2 \"X\": "
                        "BBS\\NODIR\\FILES.BBS: BBS/NODIR does not exist"},
        HostFailureCase{"noAreaDirectory",
                        [](BbsTree& bbs) {
                          bbs.writeFile("BBS/L.BBS", "A.ZIP\r\n");
                          bbs.addArea(0, "X", "BBS\\NODIR", "BBS\\L.BBS");
                        },
                        "10", "Error 76 at pgm-ctr: 350",
                        "error 76 at pgm-ctr: 350: opening the area's directory: area 2 \"X\": "
                        "BBS\\NODIR: BBS/NODIR does not exist"},
        HostFailureCase{"starInLevelTag", [](BbsTree&) {}, "*", "Error 64 at pgm-ctr: 410",
                        "error 64 at pgm-ctr: 410: creating the display file: "
                        "BBS\\display\\dirs*.bbs: the name holds \"*\" or \"?\""},
        HostFailureCase{"questionMarkInLevelTag", [](BbsTree&) {}, "1?", "Error 64 at pgm-ctr: 410",
                        "error 64 at pgm-ctr: 410: creating the display file: "
                        "BBS\\display\\dirs1?.bbs: the name holds \"*\" or \"?\""},
        HostFailureCase{"starInListingPath",
                        [](BbsTree& bbs) { bbs.addArea(0, "X", "BBS", "BBS\\*.BBS"); }, "10",
                        "Error 64 at pgm-ctr: 310",
                        "error 64 at pgm-ctr: 310: looking up the area's listing: area 2 \"X\": "
                        "BBS\\*.BBS: the name holds \"*\" or \"?\""},
        HostFailureCase{"emptyListingPath", [](BbsTree& bbs) { bbs.addArea(0, "X", "BBS", ""); },
                        "10", "Error 64 at pgm-ctr: 310",
                        "error 64 at pgm-ctr: 310: looking up the area's listing: area 2 \"X\": "
                        "the name is empty"},
        HostFailureCase{"entryBeginsWithStar",
                        [](BbsTree& bbs) { bbs.addAreaWithFiles(0, "X", "S", {"*.ZIP  all"}, {}); },
                        "10", "Error 64 at pgm-ctr: 360",
                        "error 64 at pgm-ctr: 360: looking up a file the listing names: area 2 "
                        "\"X\": *.ZIP  all: the name holds \"*\" or \"?\""},
        HostFailureCase{"questionMarkInEntry",
                        [](BbsTree& bbs) { bbs.addAreaWithFiles(0, "X", "Q", {"A?.ZIP"}, {}); },
                        "10", "Error 64 at pgm-ctr: 360",
                        "error 64 at pgm-ctr: 360: looking up a file the listing names: area 2 "
                        "\"X\": A?.ZIP: the name holds \"*\" or \"?\""}),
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
  EXPECT_EQ(result.standardError, "");  // a healthy installation: nothing to say
  // Drive C: is served from drive_c/, D: from cdrom/; names on disk are in mixed case.
  std::string file = copy.read("drive_c/BBS/Display/dirs20.bbs");
  EXPECT_NE(file.find(" @X0A  1@X0B   Games Area" + std::string(25, ' ') + "@X0C   3@X0D" +
                      std::string(12, ' ') + "32825@X0F\r\n"),
            std::string::npos);
  EXPECT_NE(file.find("Shareware Utilities and Programs for DOS\r\n"), std::string::npos);
  EXPECT_NE(file.find(" @X0A  5@X0B   Text Files and Documents"), std::string::npos);
  EXPECT_NE(file.find(" @X0A  6@X0B   CD-ROM: Programming" + std::string(16, ' ') + "@X0C   2@X0D" +
                      std::string(12, ' ') + "70000@X0F\r\n"),
            std::string::npos);
  EXPECT_EQ(file.find("Sysop Tools"), std::string::npos);
}

}  // namespace
