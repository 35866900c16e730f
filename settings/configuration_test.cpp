#include "settings/configuration.h"

#include <gtest/gtest.h>

#include "dos/errors.h"
#include "testing/bbs_tree.h"
#include "testing/tree_run.h"

namespace kembrix {

namespace {

struct ConfigurationCase {
  const char* label;
  std::string bytes;
  std::string bbsRoot;
  std::string sysopName;
};

class LoadConfiguration : public ::testing::TestWithParam<ConfigurationCase> {};

// The load is asserted first because the settings are only filled when the state is loaded;
// comparing them after a failed load would add misleading failures.
TEST_P(LoadConfiguration, ReadsTheFirstTwoLines) {
  BbsTree tree;
  tree.writeFile("KEMBRIX.CFG", GetParam().bytes);
  TreeFileSystem fs(tree);
  RunSettings settings;
  ASSERT_TRUE(loadConfiguration(fs, settings));
  EXPECT_EQ(settings.bbsRoot, GetParam().bbsRoot);
  EXPECT_EQ(settings.sysopName, GetParam().sysopName);
}

INSTANTIATE_TEST_SUITE_P(
    LineRules, LoadConfiguration,
    ::testing::Values(
        ConfigurationCase{"crlf", "C:\\BBS\r\nJohn Doe\r\n", "C:\\BBS\\", "John Doe"},
        ConfigurationCase{"rootEndsInBackslash", "C:\\BBS\\\r\nJ\r\n", "C:\\BBS\\", "J"},
        ConfigurationCase{"driveOnly", "C:\r\nJ", "C:\\", "J"},
        ConfigurationCase{"emptyFirstLine", "\r\nJ\r\n", "\\", "J"},
        ConfigurationCase{"trailingBlankStays", "C:\\BBS \r\n", "C:\\BBS \\", ""},
        ConfigurationCase{"crOnly", "C:\\BBS\rJohn\r", "C:\\BBS\\", "John"},
        ConfigurationCase{"singleLine", "C:\\BBS", "C:\\BBS\\", ""},
        ConfigurationCase{"moreLinesIgnored", "A\r\nB\r\nC\r\nD\r\n", "A\\", "B"},
        ConfigurationCase{"loneLinefeedIsText", "A\nB\nC\n", "A\nB\nC\n\\", ""},
        ConfigurationCase{"linefeedAfterCrOnly", "A\r\n\nB\r\n", "A\\", "\nB"},
        ConfigurationCase{"ctrlZEndsFile", "A\r\nSy\x1Asop\r\n", "A\\", "Sy"},
        ConfigurationCase{"ctrlZFirst",
                          "\x1A"
                          "C:\\BBS\r\nJ\r\n",
                          "\\", ""},
        ConfigurationCase{"tabsAndCaseKept", "\tc:\\Bbs\r\n  Jo\tDoe  \r\n", "\tc:\\Bbs\\",
                          "  Jo\tDoe  "},
        ConfigurationCase{"highBytesKept", "C:\\BBS\r\n\x8E\xE1\r\n", "C:\\BBS\\", "\x8E\xE1"}),
    [](const auto& param) { return std::string(param.param.label); });

// The mark an editor may save at the start is noticed and kept, as the BBS
// reads the file: its bytes begin the BBS root.
TEST(LoadConfigurationByteOrderMark, IsNoticedOnlyAtTheStartOfLineOne) {
  struct Case {
    const char* label;
    std::string bytes;
    bool marked;
    std::string bbsRoot;
  };
  const Case cases[] = {
      {"atTheStart",
       "\xEF\xBB\xBF"
       "C:\\BBS\r\nJ\r\n",
       true,
       "\xEF\xBB\xBF"
       "C:\\BBS\\"},
      {"none", "C:\\BBS\r\nJ\r\n", false, "C:\\BBS\\"},
      {"onLineTwo", "C:\\BBS\r\n\xEF\xBB\xBFJ\r\n", false, "C:\\BBS\\"},
      {"partOfAMark",
       "\xEF\xBB"
       "C:\\BBS\r\n",
       false,
       "\xEF\xBB"
       "C:\\BBS\\"},
      {"markAlone", "\xEF\xBB\xBF", true, "\xEF\xBB\xBF\\"},
  };
  for (const Case& c : cases) {
    BbsTree tree;
    tree.writeFile("KEMBRIX.CFG", c.bytes);
    TreeFileSystem fs(tree);
    RunSettings settings;
    ConfigurationResult result = loadConfiguration(fs, settings);
    // The label names the row, since all rows share one test. A failed assertion ends the loop,
    // while a failed expectation lets the later rows run.
    ASSERT_TRUE(result) << c.label;
    EXPECT_EQ(result.startsWithByteOrderMark, c.marked) << c.label;
    EXPECT_EQ(settings.bbsRoot, c.bbsRoot) << c.label;
  }
}

// A file saved as UTF-16 is noticed by its mark and read as the BBS reads
// it, byte for byte: the 0 bytes stay part of the root.
TEST(LoadConfigurationUtf16, IsNoticedByItsMarkInEitherByteOrder) {
  struct Case {
    const char* label;
    std::string bytes;
    bool utf16;
    std::string bbsRoot;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"littleEndian",
       "\xFF\xFE"
       "C\0:\0\\\0B\0\r\0\n\0J\0\r\0\n\0"s,
       true,
       "\xFF\xFE"
       "C\0:\0\\\0B\0\\"s},
      {"bigEndian",
       "\xFE\xFF"
       "\0C\0:\0\\\0B\0\r\0\n"s,
       true,
       "\xFE\xFF"
       "\0C\0:\0\\\0B\0\\"s},
      {"utf8Mark",
       "\xEF\xBB\xBF"
       "C:\\BBS\r\n",
       false,
       "\xEF\xBB\xBF"
       "C:\\BBS\\"},
      {"plain", "C:\\BBS\r\n", false, "C:\\BBS\\"},
      {"markOnLineTwo", "C:\\BBS\r\n\xFF\xFEJ\r\n", false, "C:\\BBS\\"},
      {"halfAMark",
       "\xFF"
       "C:\\BBS\r\n",
       false,
       "\xFF"
       "C:\\BBS\\"},
  };
  for (const Case& c : cases) {
    BbsTree tree;
    tree.writeFile("KEMBRIX.CFG", c.bytes);
    TreeFileSystem fs(tree);
    RunSettings settings;
    ConfigurationResult result = loadConfiguration(fs, settings);
    ASSERT_TRUE(result) << c.label;
    EXPECT_EQ(result.savedAsUtf16, c.utf16) << c.label;
    EXPECT_EQ(settings.bbsRoot, c.bbsRoot) << c.label;
  }
}

// Two ways of not being set up, on the same tree: first no file at all, which the load must not
// create, then a file of length 0, where the snapshots before and after must agree.
TEST(LoadConfigurationSetUp, MissingOrEmptyFileMeansNotSetUpAndTouchesNothing) {
  BbsTree tree;
  TreeFileSystem fs(tree);
  RunSettings settings;
  EXPECT_FALSE(loadConfiguration(fs, settings));
  EXPECT_FALSE(tree.exists("KEMBRIX.CFG"));

  tree.writeFile("KEMBRIX.CFG", "");
  auto before = tree.snapshot();
  EXPECT_FALSE(loadConfiguration(fs, settings));
  EXPECT_EQ(tree.snapshot(), before);
}

TEST(LoadConfigurationSetUp, NameIsMatchedWithoutRegardToCase) {
  BbsTree tree;
  tree.writeFile("kembrix.cfg", "X\r\nY\r\n");
  TreeFileSystem fs(tree);
  RunSettings settings;
  ASSERT_TRUE(loadConfiguration(fs, settings));
  EXPECT_EQ(settings.bbsRoot, "X\\");
}

// A directory under the expected name exists but cannot be read as a file, so it must end in a
// RunFailure and not pass for a missing file.
TEST(LoadConfigurationSetUp, DirectoryInPlaceOfTheFileIsRefused) {
  BbsTree tree;
  tree.makeDirectory("KEMBRIX.CFG");
  TreeFileSystem fs(tree);
  RunSettings settings;
  try {
    // The cast discards a result type marked nodiscard. The FAIL after it is reached only when
    // nothing was thrown.
    static_cast<void>(loadConfiguration(fs, settings));  // throws
    FAIL() << "no failure";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.errorNumber(), 75);
    EXPECT_EQ(failure.location(), Location::configurationOpen);
  }
}

TEST(LoadConfigurationSetUp, LineLongerThanATextEndsTheRun) {
  BbsTree tree;
  tree.writeFile("KEMBRIX.CFG", std::string(32750, 'x') + "\r\n");
  TreeFileSystem fs(tree);
  RunSettings settings;
  EXPECT_TRUE(loadConfiguration(fs, settings));
  tree.writeFile("KEMBRIX.CFG", "root\r\n" + std::string(32751, 'x'));
  try {
    static_cast<void>(loadConfiguration(fs, settings));  // throws
    FAIL() << "no failure";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.errorNumber(), 15);
  }
}

struct DriveLineCase {
  const char* label;
  std::string laterLines;  // after "C:\\BBS\r\nSam\r\n"
  // Keyed by the upper-case letter; each value holds the directory and the line's number in the
  // file, so the first of laterLines is number 3.
  DriveMap drives;
};

class DriveLines : public ::testing::TestWithParam<DriveLineCase> {};

TEST_P(DriveLines, MapOnlyTheDriveLineForm) {
  BbsTree tree;
  tree.writeFile("KEMBRIX.CFG", "C:\\BBS\r\nSam\r\n" + GetParam().laterLines);
  TreeFileSystem fs(tree);
  RunSettings settings;
  ASSERT_TRUE(loadConfiguration(fs, settings)) << GetParam().label;
  EXPECT_EQ(settings.drives, GetParam().drives) << GetParam().label;
  EXPECT_EQ(settings.bbsRoot, "C:\\BBS\\") << GetParam().label;
  EXPECT_EQ(settings.sysopName, "Sam") << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DriveLines,
    ::testing::Values(
        DriveLineCase{"plain", "C: /srv/dosemu/drive_c\r\n", {{'C', {"/srv/dosemu/drive_c", 3}}}},
        DriveLineCase{"lowerCaseLetter", "d: /mnt/cdrom\r\n", {{'D', {"/mnt/cdrom", 3}}}},
        DriveLineCase{"tabsAndTrailingBlanks", "C:\t \tdrive c \t \r\n", {{'C', {"drive c", 3}}}},
        DriveLineCase{"relativeDirectory", "C: drive_c\r\n", {{'C', {"drive_c", 3}}}},
        DriveLineCase{"lastLineWithoutEnd", "C: drive_c", {{'C', {"drive_c", 3}}}},
        DriveLineCase{"crOnly", "C: one\rD: two\r", {{'C', {"one", 3}}, {'D', {"two", 4}}}},
        DriveLineCase{
            "firstLineForALetterWins", "c: first\r\nC: second\r\n", {{'C', {"first", 3}}}},
        DriveLineCase{
            "lineNumbersCountIgnoredLines", "# drives\r\n\r\nE: e\r\n", {{'E', {"e", 5}}}},
        DriveLineCase{"noBlankIsIgnored", "C:drive_c\r\n", {}},
        DriveLineCase{"noDirectoryIsIgnored", "C:\r\nD:   \r\n", {}},
        DriveLineCase{"twoLettersAreIgnored", "CD: x\r\n", {}},
        DriveLineCase{"digitIsIgnored", "1: x\r\n", {}},
        DriveLineCase{"leadingBlankIsIgnored", " C: x\r\n", {}},
        DriveLineCase{"loneLinefeedIsText", "C: a\nD: b\r\n", {{'C', {"a\nD: b", 3}}}},
        DriveLineCase{"ctrlZEndsTheFile",
                      "C: c\r\n\x1A"
                      "D: d\r\n",
                      {{'C', {"c", 3}}}},
        DriveLineCase{"veryLongLineIsIgnored",
                      "C: " + std::string(100'000, 'x') + "\r\nD: d\r\n",
                      {{'D', {"d", 4}}}},
        DriveLineCase{"longestLineIsKept",
                      "C: " + std::string(kLongestDriveLine - 3, 'x') + "\r\n",
                      {{'C', {std::string(kLongestDriveLine - 3, 'x'), 3}}}}),
    [](const auto& param) { return std::string(param.param.label); });

TEST(DriveLines, LinesOneAndTwoAreNeverDriveLines) {
  BbsTree tree;
  tree.writeFile("KEMBRIX.CFG", "C: drive_c\r\nD: cdrom\r\n");
  TreeFileSystem fs(tree);
  RunSettings settings;
  ASSERT_TRUE(loadConfiguration(fs, settings));
  EXPECT_TRUE(settings.drives.empty());
  EXPECT_EQ(settings.bbsRoot, "C: drive_c\\");
}

// Both states convert to false, so only the state field tells them apart. For the file that was
// found, hostPath has the spelling on disk, not the upper-case name.
TEST(LoadConfigurationSetUp, TellsMissingFromEmpty) {
  BbsTree tree;
  TreeFileSystem fs(tree);
  RunSettings settings;
  EXPECT_EQ(loadConfiguration(fs, settings).state, ConfigurationResult::State::missing);
  tree.writeFile("kembrix.cfg", "");
  ConfigurationResult empty = loadConfiguration(fs, settings);
  EXPECT_EQ(empty.state, ConfigurationResult::State::empty);
  EXPECT_EQ(empty.hostPath, "kembrix.cfg");
}

}  // namespace

}  // namespace kembrix
