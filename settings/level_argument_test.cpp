/*
 * Checks the level part of RunSettings: a table feeds argument texts to readLevelArgument and
 * compares text, limit and tag, and a second test covers the joining of the shell's words that
 * comes before it.
 */
#include "settings/level_argument.h"

#include <gtest/gtest.h>

#include <vector>

namespace kembrix {

namespace {

std::string joined(const std::vector<const char*>& words) { return argumentTextFromWords(words); }

struct LevelCase {
  std::string argument;
  std::string levelText;
  std::int16_t levelLimit;
  std::string levelTag;
};

class ReadLevelArgument : public ::testing::TestWithParam<LevelCase> {};

TEST_P(ReadLevelArgument, FillsTextLimitAndTag) {
  const LevelCase& c = GetParam();
  RunSettings settings;
  readLevelArgument(c.argument, settings);
  EXPECT_EQ(settings.levelText, c.levelText) << "argument: [" << c.argument << "]";
  EXPECT_EQ(settings.levelLimit, c.levelLimit) << "argument: [" << c.argument << "]";
  EXPECT_EQ(settings.levelTag, c.levelTag) << "argument: [" << c.argument << "]";
}

// Text and tag follow the spelling, the limit follows the number. "09999" reaches 9999 but keeps
// its own tag, since only the exact text "9999" is tagged ALL. "ALL " has a trailing blank, so it
// does not match and reads as 0. Only blanks are stripped, so "\t25" keeps its tab, which the
// number reader then skips. "40000" is clamped to 32767 and then to 9999, while "-40000" stops at
// -32768.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadLevelArgument,
    ::testing::Values(
        LevelCase{"", "9999", 9999, "ALL"}, LevelCase{"all", "9999", 9999, "ALL"},
        LevelCase{"All", "9999", 9999, "ALL"}, LevelCase{"aLL", "9999", 9999, "ALL"},
        LevelCase{"ALL ", "ALL ", 0, "ALL "}, LevelCase{"9999", "9999", 9999, "ALL"},
        LevelCase{"09999", "09999", 9999, "09999"}, LevelCase{"9999.0", "9999.0", 9999, "9999.0"},
        LevelCase{"9999 ", "9999 ", 9999, "9999 "}, LevelCase{"25", "25", 25, "25"},
        LevelCase{"25abc", "25abc", 25, "25abc"}, LevelCase{"abc", "abc", 0, "abc"},
        LevelCase{"12000", "12000", 9999, "12000"}, LevelCase{"-5", "-5", -5, "-5"},
        LevelCase{"2.5", "2.5", 2, "2.5"}, LevelCase{"3.5", "3.5", 4, "3.5"},
        LevelCase{"1E3", "1E3", 1000, "1E3"}, LevelCase{"&H10", "&H10", 16, "&H10"},
        LevelCase{"10 20", "10 20", 10, "10 20"}, LevelCase{"   25", "25", 25, "25"},
        LevelCase{"   ", "9999", 9999, "ALL"}, LevelCase{"  all", "9999", 9999, "ALL"},
        LevelCase{"\t25", "\t25", 25, "\t25"}, LevelCase{"40000", "40000", 9999, "40000"},
        LevelCase{"-40000", "-40000", -32768, "-40000"}, LevelCase{"*", "*", 0, "*"},
        LevelCase{"&HFFFF", "&HFFFF", -1, "&HFFFF"},
        LevelCase{"&O177777", "&O177777", -1, "&O177777"},
        LevelCase{"&B1111111111111111", "&B1111111111111111", -1, "&B1111111111111111"},
        LevelCase{"&37777777777", "&37777777777", -1, "&37777777777"},
        LevelCase{"&O100000", "&O100000", -32768, "&O100000"},
        LevelCase{"&O0177777", "&O0177777", 9999, "&O0177777"},
        LevelCase{"&O177777&", "&O177777&", 9999, "&O177777&"}));

// Two words and one quoted word with a blank give the same text, so quoting makes no difference to
// the level. Blanks inside a word survive the joining; readLevelArgument strips the leading ones
// afterwards, as the last check shows.
TEST(ArgumentText, JoinsTheShellWordsWithSingleBlanks) {
  EXPECT_EQ(joined({}), "");
  EXPECT_EQ(joined({"10", "20"}), "10 20");
  EXPECT_EQ(joined({"10 20"}), "10 20");
  EXPECT_EQ(joined({"  25"}), "  25");
  RunSettings settings;
  readLevelArgument(joined({"  25"}), settings);
  EXPECT_EQ(settings.levelText, "25");
}

}  // namespace

}  // namespace kembrix
