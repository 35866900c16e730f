#include "settings/configuration.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "testing/bbs_tree.h"
#include "testing/tree_run.h"

namespace {

struct ConfigurationCase {
  const char* label;
  std::string bytes;
  std::string bbsRoot;
  std::string sysopName;
};

class LoadConfiguration : public ::testing::TestWithParam<ConfigurationCase> {};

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

TEST(LoadConfigurationSetUp, DirectoryInPlaceOfTheFileIsRefused) {
  BbsTree tree;
  tree.makeDirectory("KEMBRIX.CFG");
  TreeFileSystem fs(tree);
  RunSettings settings;
  try {
    loadConfiguration(fs, settings);
    FAIL() << "no failure";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.errorNumber(), 75);
    EXPECT_EQ(failure.location(), static_cast<int>(Location::configurationOpen));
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
    loadConfiguration(fs, settings);
    FAIL() << "no failure";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.errorNumber(), 15);
  }
}

}  // namespace
