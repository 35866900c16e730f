/*
 * Checks the path parser against a table of texts and expected parts, then the wildcard, separator
 * and trailing-blank helpers with single calls. Each table row runs as a test of its own through
 * TEST_P.
 */
#include "dos/dos_path.h"

#include <gtest/gtest.h>

namespace kembrix {

namespace {

struct PathCase {
  std::string text;
  bool fromRoot;
  std::vector<std::string> components;
  bool endsInSeparator;
};

class ParseDosPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(ParseDosPath, SplitsAsTheHostWalksIt) {
  // The streamed text names the failing row, since all rows share these three checks.
  DosPath path = parseDosPath(GetParam().text);
  EXPECT_EQ(path.fromRoot, GetParam().fromRoot) << GetParam().text;
  EXPECT_EQ(path.components, GetParam().components) << GetParam().text;
  EXPECT_EQ(path.endsInSeparator, GetParam().endsInSeparator) << GetParam().text;
}

using V = std::vector<std::string>;
// Each "\\" in a literal is one backslash, so "A\\\\B/C" holds two in a row and the empty
// component between them vanishes. "1:\\X" keeps "1:" as a component because a digit is no drive
// letter.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseDosPath,
    ::testing::Values(PathCase{"C:\\BBS\\FILES", true, V{"BBS", "FILES"}, false},
                      PathCase{"c:BBS", false, V{"BBS"}, false},
                      PathCase{"FILES\\NEW", false, V{"FILES", "NEW"}, false},
                      PathCase{"/srv/bbs/", true, V{"srv", "bbs"}, true},
                      PathCase{"A\\\\B/C", false, V{"A", "B", "C"}, false},
                      PathCase{"DIR  \\NAME.TXT  ", false, V{"DIR", "NAME.TXT"}, false},
                      PathCase{"..\\.\\X", false, V{"..", ".", "X"}, false},
                      PathCase{"\\", true, V{}, true}, PathCase{"", false, V{}, false},
                      PathCase{"C:", false, V{}, false},
                      PathCase{"1:\\X", false, V{"1:", "X"}, false},
                      PathCase{"\tTAB \\", false, V{"\tTAB"}, true}));

TEST(DosPathNames, WildcardsAndTrailingBlanks) {
  EXPECT_TRUE(holdsWildcard("A*.ZIP"));
  EXPECT_TRUE(holdsWildcard("A?.ZIP"));
  EXPECT_FALSE(holdsWildcard("A.ZIP"));
  EXPECT_TRUE(holdsSeparator("SUB\\A.ZIP"));
  EXPECT_TRUE(holdsSeparator("SUB/A.ZIP"));
  EXPECT_FALSE(holdsSeparator("A.ZIP"));
  // Only blanks at the end go, while a tab stays part of the name.
  EXPECT_EQ(withoutTrailingBlanks("AB  "), "AB");
  EXPECT_EQ(withoutTrailingBlanks("AB\t"), "AB\t");
}

}  // namespace

}  // namespace kembrix
