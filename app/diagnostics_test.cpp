// What a whole run writes to standard error, and that it writes nothing else.
#include "app/diagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "dos/cp437.h"
#include "platform/host_traits.h"
#include "testing/bbs_tree.h"
#include "testing/break_on_call.h"
#include "testing/host_only.h"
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
  EXPECT_EQ(stderrLines(),
            std::vector<std::string>{"kembrix: warning: the area database BBS\\mwork\\farea.dat (" +
                                     shownHostPath("BBS/mwork/farea.dat") +
                                     ") does not exist, so the list holds no area"});
}

// Before: a device, FIFO or socket at the database's name gave an empty
// list with nothing on standard error.
TEST_F(Diagnostics, ADatabaseThatIsNotARegularFileIsWarnedLikeAMissingOne) {
  if (!testHost().isPosix) GTEST_SKIP() << "no /dev/null to link to on this host";
  std::filesystem::remove(tree.path("BBS/mwork/farea.dat"));
  std::filesystem::create_symlink("/dev/null", tree.path("BBS/mwork/farea.dat"));
  EXPECT_EQ(stderrLines(),
            std::vector<std::string>{
                "kembrix: warning: the area database BBS\\mwork\\farea.dat "
                "(BBS/mwork/farea.dat) is not a regular file (a device, FIFO or socket is never "
                "read), so the list holds no area"});
}

TEST_F(Diagnostics, UnmappedDriveGetsItsFix) {
  tree.writeConfiguration("Q:\\KEMBRIX-NO-SUCH-ROOT", "Sam");
  // Where the look-up stopped: the host's drive Q: itself, on a host that
  // has drive letters, where no line is missing.
  const std::string stop = testHost().pathRules.driveLetters ? "Q:\\" : "/KEMBRIX-NO-SUCH-ROOT";
  std::vector<std::string> expected{
      "kembrix: error 76 at pgm-ctr: 210: opening the area database: "
      "Q:\\KEMBRIX-NO-SUCH-ROOT\\mwork\\farea.dat: " +
      stop + " does not exist"};
  if (!testHost().pathRules.driveLetters) {
    expected.push_back(
        "kembrix: drive Q: is not mapped; a line \"Q: <host directory>\" after the second line "
        "of KEMBRIX.CFG maps it");
  }
  EXPECT_EQ(stderrLines(), expected);
}

// A drive line whose directory a path needs and cannot open: the failure's
// own line names the drive line, and nothing repeats it.
TEST_F(Diagnostics, MissingDriveDirectoryIsOneLine) {
  struct Case {
    const char* driveLine;
    std::vector<std::string> expected;
  };
  const std::string failure =
      "kembrix: error 76 at pgm-ctr: 210: opening the area database: C:\\BBS\\mwork\\farea.dat: ";
  const Case cases[] = {
      {"C: drive_c",
       {failure + "line 4 of KEMBRIX.CFG maps drive C: to drive_c, which does not exist"}},
      {"C: ~/dosemu/drive_c",
       {failure + "line 4 of KEMBRIX.CFG maps drive C: to " + shownHostPath("~/dosemu/drive_c") +
        ", which does not exist; a \"~\" is not expanded here: write the directory in full"}},
  };
  for (const Case& c : cases) {
    tree.writeFile("KEMBRIX.CFG", "C:\\BBS\r\nSam\r\n\r\n" + std::string(c.driveLine) + "\r\n");
    EXPECT_EQ(stderrLines(), c.expected) << c.driveLine;
  }
}

TEST_F(Diagnostics, MissingDriveDirectoryNoPathNeededIsStillWarnedAboutBesideTheFailure) {
  tree.writeFile("KEMBRIX.CFG", "C:\\BBS\r\nSam\r\nC: drive_c\r\nD: ~cdrom\r\n");
  EXPECT_EQ(stderrLines(),
            (std::vector<std::string>{
                "kembrix: error 76 at pgm-ctr: 210: opening the area database: "
                "C:\\BBS\\mwork\\farea.dat: line 3 of KEMBRIX.CFG maps drive C: to drive_c, which "
                "does not exist",
                "kembrix: warning: line 4 of KEMBRIX.CFG maps drive D: to ~cdrom, which does not "
                "exist; a \"~\" is not expanded here: write the directory in full"}));
}

// A directory really named "~..." is used as written, and works.
TEST_F(Diagnostics, TildeDirectoryThatExistsSaysNothing) {
  tree.makeDirectory("~cdrom");
  tree.writeFile("KEMBRIX.CFG", "BBS\r\nSam\r\nD: ~cdrom\r\n");
  EXPECT_EQ(stderrLines(), std::vector<std::string>{});
}

TEST_F(Diagnostics, DriveLineNoPathNeedsIsStillWarnedAbout) {
  tree.writeFile("KEMBRIX.CFG", "BBS\r\nSam\r\nD: /kembrix-no-such-cdrom\r\n");
  tree.addAreaWithFiles(0, "Games", "GAMES", {"A.ZIP"}, {{"A.ZIP", 1}});
  EXPECT_EQ(stderrLines(), (std::vector<std::string>{"kembrix: warning: line 3 of KEMBRIX.CFG "
                                                     "maps drive D: to " +
                                                     shownHostPath("/kembrix-no-such-cdrom") +
                                                     ", which does not exist"}));
}

TEST_F(Diagnostics, ByteOrderMarkAtTheStartOfTheConfigurationIsNamed) {
  tree.writeFile("KEMBRIX.CFG",
                 "\xEF\xBB\xBF"
                 "BBS\r\nSam\r\n");
  std::vector<std::string> lines = stderrLines();
  // The mark's bytes as the BBS reads them, code page 437 glyphs.
  const std::string warning =
      "kembrix: warning: KEMBRIX.CFG starts with a UTF-8 byte-order mark, which an editor does "
      "not show: line 1 reads as \"\u2229\u2557\u2510"
      "BBS\\\"; save the file without the mark";
  EXPECT_EQ(std::count(lines.begin(), lines.end(), warning), 1) << ::testing::PrintToString(lines);
  // The mark stays part of the root, as the BBS reads it: the run fails.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].substr(0, 28), "kembrix: error 76 at pgm-ctr");
}

// What a shell or an editor left in KEMBRIX.CFG gets its fix where it is
// the cause, and nothing where the tree is as the file says.
TEST_F(Diagnostics, ConfigurationWrittenForAShellOrSavedAsUnicodeGetsItsFix) {
  using namespace std::string_literals;
  struct Case {
    const char* label;
    std::string configuration;
    std::vector<std::string> directories;  // made below the tree first
    std::vector<std::string> expected;
  };
  const std::string tildeFix =
      "kembrix: line 1 of KEMBRIX.CFG, the BBS root, starts with \"~\", which is not expanded "
      "here: write the directory in full";
  const Case cases[] = {
      {"tildeRoot",
       "~/bbs\r\nSam\r\n",
       {},
       {"kembrix: error 76 at pgm-ctr: 210: opening the area database: ~/bbs\\mwork\\farea.dat: "
        "~ does not exist",
        tildeFix}},
      {"tildeAlone",
       "~\r\nSam\r\n",
       {},
       {"kembrix: error 76 at pgm-ctr: 210: opening the area database: ~\\mwork\\farea.dat: ~ "
        "does not exist",
        tildeFix}},
      // A directory that is really called "~" is what the file names.
      {"tildeDirectoryThere",
       "~/bbs\r\nSam\r\n",
       {"~/bbs/mwork", "~/bbs/display"},
       {"kembrix: warning: the area database ~/bbs\\mwork\\farea.dat (" +
        shownHostPath("~/bbs/mwork/farea.dat") + ") does not exist, so the list holds no area"}},
      {"tildeInsideTheRoot",
       "BBS/~\r\nSam\r\n",
       {},
       {"kembrix: error 76 at pgm-ctr: 210: opening the area database: BBS/~\\mwork\\farea.dat: " +
        shownHostPath("BBS/~") + " does not exist"}},
      {"utf16LittleEndian",
       "\xFF\xFE"
       "B\0B\0S\0\r\0\n\0S\0a\0m\0\r\0\n\0"s,
       {},
       {"kembrix: error 76 at pgm-ctr: 210: opening the area database: \u00A0\u25A0B B S "
        "\\mwork\\farea.dat: \u00A0\u25A0B B S  does not exist",
        "kembrix: warning: KEMBRIX.CFG is saved as UTF-16 (\"Unicode\" in Notepad), so every "
        "other byte is a 0: line 1 reads as \"\u00A0\u25A0B B S \\\"; save the file as plain "
        "text (\"ANSI\" in Notepad, or iconv -f UTF-16 -t CP437)"}},
  };
  for (const Case& c : cases) {
    BbsTree bbs;
    bbs.makeStandardBbs("Sam");
    for (const std::string& directory : c.directories) bbs.makeDirectory(directory);
    bbs.writeFile("KEMBRIX.CFG", c.configuration);
    TreeRun result = runInTree(bbs, "0");
    EXPECT_EQ(linesOf(result.standardError), c.expected) << c.label;
  }
}

TEST_F(Diagnostics, AreaNameWiderThanItsColumnIsNamed) {
  struct Case {
    std::size_t length;
    bool warned;
  };
  for (Case c : {Case{34, false}, Case{35, false}, Case{36, true}, Case{41, true}}) {
    BbsTree bbs;
    bbs.makeStandardBbs("Sam");
    const std::string name = "Area" + std::string(c.length - 4, 'x');
    bbs.addAreaWithFiles(0, name, "LONG", {"A.ZIP"}, {{"A.ZIP", 1}});
    TreeRun result = runInTree(bbs, "0");
    std::vector<std::string> expected;
    if (c.warned) {
      expected.push_back("kembrix: warning: area 1 \"" + name + "\": the name is " +
                         std::to_string(c.length) +
                         " characters, wider than its column of 35, so callers see the area's "
                         "numbers on a second line");
    }
    EXPECT_EQ(linesOf(result.standardError), expected) << c.length << " characters";
  }
}

// An area without a line in the display file has no column to be wider than.
TEST_F(Diagnostics, AreaNameOfAnAreaLeftOutIsNotNamed) {
  tree.addArea(0, std::string(41, 'N'), "BBS", "BBS\\NONE.BBS");
  std::vector<std::string> lines = stderrLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("is left out"), std::string::npos) << lines[0];
}

// The file is named by its host path, so that one written by mistake can be
// removed; a text that other programs take as asking for help points to the
// manual.
TEST_F(Diagnostics, LevelTextThatIsNotAPlainNumberSaysWhatItReadsAs) {
  struct Case {
    const char* argument;
    const char* readsAs;  // nullptr: a plain number, nothing said
    const char* file;     // the display file as the line names it
    bool option;          // the line points to the manual
  };
  const Case cases[] = {
      {"", nullptr, "", false},
      {"ALL", nullptr, "", false},
      {"all", nullptr, "", false},
      {"20", nullptr, "", false},
      {"   25", nullptr, "", false},
      {"-5", nullptr, "", false},
      {"09999", nullptr, "", false},
      {"12000", nullptr, "", false},
      {"--help", "0", "BBS/display/dirs--help.bbs", true},
      {"-h", "0", "BBS/display/dirs-h.bbs", true},
      {"-?", "0", "dirs-?.bbs", true},
      {"2O", "2", "BBS/display/dirs2O.bbs", false},
      {"2.5", "2", "BBS/display/dirs2.5.bbs", false},
      {"-2.5", "-2", "BBS/display/dirs-2.5.bbs", false},
      {"-.5", "0", "BBS/display/dirs-.5.bbs", false},
      {"1E3", "1000", "BBS/display/dirs1E3.bbs", false},
      {"&H10", "16", "BBS/display/dirs&H10.bbs", false},
      {"10 20", "10", "BBS/display/dirs10 20.bbs", false},
      {"ALL ", "0", "BBS/display/dirsALL .bbs", false},
      {"-", "0", "BBS/display/dirs-.bbs", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected;
    if (c.readsAs != nullptr) {
      std::string text =
          std::string(c.argument).substr(std::string(c.argument).find_first_not_of(' '));
      expected.push_back("kembrix: warning: the level text \"" + text +
                         "\" is not a plain number: it reads as level " + c.readsAs +
                         " and names the display file " + shownHostPath(c.file) +
                         " (kembrix takes no options: its argument is the level" +
                         (c.option ? "; see man kembrix)" : ")"));
    }
    std::vector<std::string> lines = stderrLines(c.argument);
    // "-?" names a file that cannot be: the run fails on it first, before
    // the file has a host path.
    if (std::string(c.argument) == "-?") {
      ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
      lines.erase(lines.begin());
    }
    EXPECT_EQ(lines, expected) << "argument \"" << c.argument << "\"";
  }
}

// A run that ends before the display file is looked up names it as the
// level tag gives it.
TEST_F(Diagnostics, LevelTextOfARunThatWritesNoFileNamesTheFileByItsName) {
  std::filesystem::remove(tree.path("KEMBRIX.CFG"));
  std::vector<std::string> lines = stderrLines("/?");
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[1],
            "kembrix: warning: the level text \"/?\" is not a plain number: it reads as level 0 "
            "and names the display file dirs/?.bbs (kembrix takes no options: its argument is "
            "the level; see man kembrix)");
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
  EXPECT_EQ(lines[1], "kembrix: line 3 of " + shownHostPath("BBS/FILES/GAMES/FILES.BBS") +
                          " names \"DOOM?.ZIP  x\"; a file name cannot hold \"*\" or \"?\"");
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
  EXPECT_EQ(result.standardError, "kembrix: stopped by the break key; the display file " +
                                      shownHostPath("BBS/display/dirs0.bbs") +
                                      " was left as it was\n");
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
                "kembrix: warning: area 1 \"Linefeeds\": the listing " +
                    shownHostPath("BBS/FILES/LF/FILES.BBS") +
                    " has LF line ends, so it counts as one entry, as the BBS counts it; it needs "
                    "CR LF",
                "kembrix: warning: area 2 \"No listing\" is left out: its listing "
                "BBS\\FILES\\NONE\\FILES.BBS (" +
                    shownHostPath("BBS/FILES/NONE/FILES.BBS") + ") does not exist",
                "kembrix: warning: area 3 \"Empty listing\" is left out: its listing "
                "BBS\\FILES\\EMPTY\\FILES.BBS (" +
                    shownHostPath("BBS/FILES/EMPTY/FILES.BBS") + ") is empty",
                "kembrix: warning: area 4 \"CD not there\": none of the 2 files its listing names "
                "exists in BBS\\FILES\\CD (" +
                    shownHostPath("BBS/FILES/CD") + ")"}));
  // The display file is what it always was: the LF listing counts as one entry.
  EXPECT_NE(tree.displayFile("0").find("Linefeeds" + std::string(26, ' ') + "@X0C   1@X0D"),
            std::string::npos);
}

// None of an area's files exists on a mapped drive: a mount is asked about
// only where the area's directory is empty, as an unmounted CD's mount
// point is; a directory full of other files names no drive.
TEST_F(Diagnostics, AMountIsAskedAboutOnlyForAnEmptyDirectory) {
  struct Case {
    const char* label;
    std::string directory;                // the area's directory, DOS form
    std::vector<std::string> otherFiles;  // what the directory holds, below "cd"
    const char* hostDirectory;            // where the warning finds it
    bool asked;
  };
  const Case cases[] = {
      {"emptyMountPoint", "D:\\", {}, "cd", true},
      {"driveFullOfOtherFiles", "D:\\", {"OTHER.ZIP", "MORE.ZIP"}, "cd", false},
      {"emptySubdirectory", "D:\\UTILS", {"UTILS/"}, "cd/UTILS", true},
      {"subdirectoryOfOtherFiles", "D:\\UTILS", {"UTILS/OTHER.ZIP"}, "cd/UTILS", false},
  };
  for (const Case& c : cases) {
    BbsTree bbs;
    bbs.makeStandardBbs("Sam");
    bbs.writeFile("KEMBRIX.CFG", "BBS\r\nSam\r\nD: cd\r\n");
    bbs.makeDirectory("cd");
    for (const std::string& name : c.otherFiles) {
      if (name.back() == '/') {
        bbs.makeDirectory("cd/" + name);
      } else {
        bbs.writeFile("cd/" + name, "x");
      }
    }
    bbs.writeFile("BBS/CD.BBS", "X.ZIP\r\nY.ZIP\r\n");
    bbs.addArea(0, "CD", c.directory, "BBS\\CD.BBS");
    TreeRun result = runInTree(bbs, "0");
    std::string expected =
        "kembrix: warning: area 1 \"CD\": none of the 2 files its listing names "
        "exists in " +
        c.directory + " (" + shownHostPath(c.hostDirectory) + ")";
    if (c.asked) expected += "; is drive D: (" + shownHostPath("cd") + ") mounted?";
    EXPECT_EQ(linesOf(result.standardError), std::vector<std::string>{expected}) << c.label;
  }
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

// A directory name that holds a character a terminal shows as nothing (or
// that turns the line around) reaches standard error by its number in the
// host path; the DOS path, text of the BBS's own, shows its bytes as glyphs.
TEST_F(Diagnostics, InvisibleCharactersInADirectoryNameAreShownByNumber) {
  struct Case {
    const char* label;
    std::string name;   // the directory's name on the host, UTF-8
    std::string shown;  // the name in the host path on standard error
  };
  const Case cases[] = {
      {"directionOverride", "D\u202E", "D<U+202E>"},
      {"softHyphen", "D\u00AD", "D<U+00AD>"},
      {"arabicLetterMark", "D\u061C", "D<U+061C>"},
      {"graphemeJoiner", "D\u034F", "D<U+034F>"},
      {"hangulFillers", "D\u115F\u3164", "D<U+115F><U+3164>"},
      {"mongolianVowelSeparator", "D\u180E", "D<U+180E>"},
      {"wordJoinerToInvisiblePlus", "D\u2060\u2064", "D<U+2060><U+2064>"},
      {"deprecatedFormatControls", "D\u206A\u206F", "D<U+206A><U+206F>"},
      {"interlinearAnnotation", "D\uFFF9\uFFFB", "D<U+FFF9><U+FFFB>"},
      {"tagCharacters", "D\U000E0001\U000E007F", "D<U+E0001><U+E007F>"},
      {"visibleKept", "D\u00E9\u2192", "D\u00E9\u2192"},
  };
  for (const Case& c : cases) {
    BbsTree bbs;
    bbs.makeStandardBbs("Sam");
    bbs.makeDirectory("BBS/FILES/" + c.name);
    bbs.addArea(0, "Odd", "BBS\\FILES\\" + c.name, "BBS\\FILES\\" + c.name + "\\FILES.BBS");
    TreeRun result = runInTree(bbs, "0");
    EXPECT_EQ(linesOf(result.standardError),
              std::vector<std::string>{"kembrix: warning: area 1 \"Odd\" is left out: its listing "
                                       "BBS\\FILES\\" +
                                       cp437TextToUtf8(c.name) + "\\FILES.BBS (" +
                                       shownHostPath("BBS/FILES/" + c.shown + "/FILES.BBS") +
                                       ") does not exist"})
        << c.label;
  }
}

// The composition alone: every ending of a failure has its words.
TEST(RunDiagnosticsText, FailureWithoutSubjectStillNamesItsOperation) {
  RunDiagnostics diagnostics(testHost().pathRules);
  diagnostics.failed(RunFailure(61, Location::displayWrite), RunSettings{});
  EXPECT_EQ(diagnostics.text(),
            "kembrix: error 61 at pgm-ctr: 420: writing the display file: a write stored fewer "
            "bytes than it was given (disk full)\n");
  RunDiagnostics memory(testHost().pathRules);
  memory.outOfMemory();
  EXPECT_EQ(memory.text(), "kembrix: error 7: out of memory\n");
}

// Each host's terms, on any host: on Windows, host paths with backslashes
// only, no drive line asked for where an unmapped letter is that drive,
// and a read-only file said to be one.
TEST(RunDiagnosticsText, HostPathsAndDriveHintsInEachHostsTerms) {
  struct Case {
    const char* label;
    HostPathRules rules;
    bool hostDrive;  // the unmapped drive is the host's own
    std::string expected;
  };
  FailureSubject missing;
  missing.dosPath = "Q:\\BBS\\FILES\\FILES.BBS";
  missing.hostPath = "C:\\DOSBOX\\drive_c/BBS/FILES";
  missing.reason = "does not exist";
  missing.reasonIsPredicate = true;
  missing.start.drive = 'Q';
  const std::string line =
      "kembrix: error 76 at pgm-ctr: 310: looking up the area's listing: "
      "Q:\\BBS\\FILES\\FILES.BBS: ";
  const std::string hint =
      "kembrix: drive Q: is not mapped; a line \"Q: <host directory>\" after the second line of "
      "KEMBRIX.CFG maps it\n";
  for (const Case& c : {
           Case{"windows", kWindowsPathRules, true,
                line + "C:\\DOSBOX\\drive_c\\BBS\\FILES does not exist\n"},
           Case{"posix", kPosixPathRules, false,
                std::string(line)
                    .append("C:\\DOSBOX\\drive_c/BBS/FILES does not exist\n")
                    .append(hint)},
       }) {
    missing.start.hostDrive = c.hostDrive;
    RunDiagnostics diagnostics(c.rules);
    diagnostics.failed(RunFailure(76, Location::listingLookup, missing), RunSettings{});
    EXPECT_EQ(diagnostics.text(), c.expected) << c.label;
  }
  FailureSubject readOnly;
  readOnly.dosPath = "C:\\BBS\\DISPLAY\\DIRS10.BBS";
  readOnly.hostPath = "C:/BBS/display/dirs10.bbs";
  readOnly.reason = "is read-only";
  readOnly.reasonIsPredicate = true;
  RunDiagnostics diagnostics(kWindowsPathRules);
  diagnostics.failed(RunFailure(75, Location::displayCreate, readOnly), RunSettings{});
  EXPECT_EQ(diagnostics.text(),
            "kembrix: error 75 at pgm-ctr: 410: creating the display file: "
            "C:\\BBS\\DISPLAY\\DIRS10.BBS: C:\\BBS\\display\\dirs10.bbs is read-only\n");
}

}  // namespace

}  // namespace kembrix
