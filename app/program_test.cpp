// The built program, run as a sysop runs it: real process, real files,
// output not a terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "testing/bbs_tree.h"
#include "testing/failure_scenarios.h"
#include "testing/run_program.h"

namespace kembrix {

namespace {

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
  EXPECT_EQ(result.standardError, "");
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

// Each shared failure scenario, run as the built program.
class ProgramFailure : public ::testing::TestWithParam<FailureScenario> {
 protected:
  void SetUp() override { makeFailureScenarioBbs(tree); }
  BbsTree tree;
};

TEST_P(ProgramFailure, EndsWithTheReportAndStatusZero) {
  const FailureScenario& c = GetParam();
  auto before = arrangeFailure(tree, c);
  ProgramRun result = runProgram(tree.top(), {c.argument});
  EXPECT_EQ(result.exitStatus, 0) << c.label;
  EXPECT_EQ(reportLine(result.output), c.report) << c.label << "\n" << result.output;
  EXPECT_EQ(result.standardError, standardErrorOf(c)) << c.label;
  expectTreeAfterFailure(tree, c, before);
}

INSTANTIATE_TEST_SUITE_P(RealHost, ProgramFailure, ::testing::ValuesIn(failureScenarios()),
                         [](const auto& param) { return std::string(param.param.label); });

namespace fs = std::filesystem;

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

// How long the message stays is checked on the fake clock (RunTest); here
// only that the real program really waits. A loaded machine makes the wait
// longer, never shorter, so there is no upper bound.
TEST_F(ProgramTest, NotSetUpReallyPausesOnTheMessage) {
  fs::remove(tree.path("KEMBRIX.CFG"));
  auto before = tree.snapshot();
  auto start = std::chrono::steady_clock::now();
  ProgramRun result = run({"5"});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 3.0);
  EXPECT_NE(result.output.find("ProPlease set up the program!\n"), std::string::npos);
  EXPECT_EQ(tree.snapshot(), before);
}

// A BBS as a DOS emulator serves it: drive C: from dosemu/drive_c (a
// relative drive line), a CD-ROM drive D: from an absolute host directory,
// the database full of absolute DOS paths, the names on disk in mixed case.
class EmulatorTree : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.makeDirectory("dosemu/drive_c/Bbs/Display");
    addArea(10, "Games", "C:\\BBS\\FILES\\GAMES", "C:\\BBS\\FILES\\GAMES\\FILES.BBS", "Games",
            "files.bbs", {"DOOM.ZIP", "  the game", "DOC\\READ.ME"},
            {{"Doom.zip", 1000}, {"doc/Read.Me", 24}});
    addArea(10, "Text", "\\BBS\\FILES\\TEXT", "\\bbs\\files\\text\\FILES.BBS", "Text", "FILES.BBS",
            {"README.TXT"}, {{"readme.txt", 7}});
    // The CD's listing is on drive C:, its files on D:.
    tree.writeFile("dosemu/drive_c/Bbs/Lists/Cd.Bbs", "TC201.ZIP\r\nQB45.ZIP\r\n");
    tree.writeSparseFile("cdrom/PROGRAMS/TC201.ZIP", 30000);
    tree.writeSparseFile("cdrom/PROGRAMS/QB45.ZIP", 40000);
    database += areaRecordBytes(10, "CD-ROM", "D:\\PROGRAMS", "C:\\BBS\\LISTS\\CD.BBS");
    hostDatabase += areaRecordBytes(10, "CD-ROM", tree.path("cdrom/PROGRAMS").string(),
                                    tree.path("dosemu/drive_c/Bbs/Lists/Cd.Bbs").string());
    tree.writeFile("dosemu/drive_c/Bbs/Mwork/Farea.dat", database);
    tree.writeFile("KEMBRIX.CFG", "C:\\BBS\r\nSam\r\nC: dosemu/drive_c\r\n; the CD\r\nd:\t" +
                                      tree.path("cdrom").string() + "  \r\n");
  }

  void addArea(std::int16_t level, const std::string& name, const std::string& dosDirectory,
               const std::string& dosListing, const std::string& diskDirectory,
               const std::string& diskListing, const std::vector<std::string>& lines,
               const std::map<std::string, std::uint64_t>& files) {
    const std::string directory = "dosemu/drive_c/Bbs/Files/" + diskDirectory;
    std::string listing;
    for (const std::string& line : lines) listing.append(line).append("\r\n");
    tree.writeFile(directory + "/" + diskListing, listing);
    for (const auto& [file, size] : files) {
      tree.writeSparseFile(std::string(directory).append("/").append(file), size);
    }
    database += areaRecordBytes(level, name, dosDirectory, dosListing);
    hostDatabase += areaRecordBytes(level, name, tree.path(directory).string(),
                                    tree.path(directory + "/" + diskListing).string());
  }

  BbsTree tree;
  std::string database;      // the BBS's own DOS paths
  std::string hostDatabase;  // the same areas by their host paths
};

TEST_F(EmulatorTree, DrivePathsGiveTheSameFileAsHostPaths) {
  ProgramRun dos = runProgram(tree.top(), {"20"});
  EXPECT_EQ(dos.exitStatus, 0);
  EXPECT_EQ(reportLine(dos.output), "") << dos.output << dos.standardError;
  EXPECT_EQ(dos.standardError, "");
  const std::string viaDrives = tree.read("dosemu/drive_c/Bbs/Display/dirs20.bbs");
  EXPECT_NE(viaDrives.find("Games" + std::string(30, ' ') + "@X0C   2@X0D" + std::string(7, ' ') +
                           "      1024@X0F"),
            std::string::npos)
      << viaDrives;
  EXPECT_NE(viaDrives.find("CD-ROM" + std::string(29, ' ') + "@X0C   2@X0D" + std::string(7, ' ') +
                           "     70000@X0F"),
            std::string::npos);

  // The same tree, addressed by host paths and no drive lines.
  std::filesystem::remove(tree.path("dosemu/drive_c/Bbs/Display/dirs20.bbs"));
  tree.writeFile("dosemu/drive_c/Bbs/Mwork/Farea.dat", hostDatabase);
  tree.writeFile("KEMBRIX.CFG", tree.path("dosemu/drive_c/Bbs").string() + "\r\nSam\r\n");
  ProgramRun host = runProgram(tree.top(), {"20"});
  EXPECT_EQ(host.standardError, "");
  EXPECT_EQ(host.output, dos.output);
  EXPECT_EQ(tree.read("dosemu/drive_c/Bbs/Display/dirs20.bbs"), viaDrives);
}

// A path that needs a drive whose directory is missing fails as any missing
// directory does (76); the diagnostic names the drive line.
TEST_F(EmulatorTree, UnmountedCdEndsTheRunAtItsAreaNamingTheDriveLine) {
  std::filesystem::remove_all(tree.path("cdrom"));
  ProgramRun result = runProgram(tree.top(), {"20"});
  EXPECT_EQ(reportLine(result.output), "Error 76 at pgm-ctr: 350");
  const std::string cdrom = tree.path("cdrom").string();
  // One line: the drive line is the cause, and the failure names it.
  EXPECT_EQ(result.standardError,
            "kembrix: error 76 at pgm-ctr: 350: opening the area's directory: area 3 "
            "\"CD-ROM\": D:\\PROGRAMS: line 5 of KEMBRIX.CFG maps drive D: to " +
                cdrom + ", which does not exist\n");
}

TEST_F(ProgramTest, AFailingStandardErrorChangesNothingElse) {
  tree.addArea(0, "No listing", "BBS", "BBS\\NONE.BBS");  // one warning
  ProgramRun told = run({"10"});
  ASSERT_NE(told.standardError, "");
  const std::string display = tree.displayFile("10");
  for (auto where : {ProgramOptions::StandardError::full, ProgramOptions::StandardError::closed}) {
    ProgramOptions options;
    options.standardError = where;
    ProgramRun result = run({"10"}, options);
    EXPECT_EQ(result.output, told.output);
    EXPECT_EQ(tree.displayFile("10"), display);
  }
}

TEST(ExampleBbs, BundledExampleRunsFromItsFolder) {
  BbsTree copy;
  fs::copy(fs::path(KEMBRIX_SOURCE_DIR) / "examples", copy.top(), fs::copy_options::recursive);
  ProgramRun result = runProgram(copy.top(), {"20"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(reportLine(result.output), "");
  // Area 3's name is wider than its column; nothing else needs the sysop.
  EXPECT_EQ(result.standardError,
            "kembrix: warning: area 3 \"Shareware Utilities and Programs for DOS\": the name is "
            "40 characters, wider than its column of 35, so callers see the area's numbers on a "
            "second line\n");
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

}  // namespace kembrix
