/*
 * Drives DisplayFile against a BbsTree and compares the whole result, byte for byte, with text put
 * together from header(), area lines and kFooter. Each test opens the file, adds its areas, closes
 * it and only then reads it back, because the content gets its final name at close(). The
 * fixture's settings serve both sides: DisplayFile derives the path from them, and written() uses
 * the same level tag to find the file.
 */
#include "display/display_file.h"

#include <gtest/gtest.h>

#include "testing/bbs_tree.h"
#include "testing/tree_run.h"

namespace kembrix {

namespace {

// The pieces of the file as the BBS expects them, written out by hand.
const std::string kRule = "@X0F" + std::string(79, '\xCD');
const std::string kCrLf = "\r\n";

// Opens the first page and follows each kPageBreak. Blank runs are counted in bytes, macros
// included: the second line has 27 bytes up to "Areas", 13 blanks and the 7 of "Sysop: ", so the
// name starts in column 48.
std::string header(const std::string& sysop) {
  return "@MOREON@@CLS@" + kRule + kCrLf +                                                   //
         " @X0E@BOARDNAME@ File Areas" + std::string(13, ' ') + "Sysop: " + sysop + kCrLf +  //
         kRule + kCrLf +                                                                     //
         " @X0F@X0AArea  @X0BDescription" + std::string(23, ' ') + "@X0CFiles" +
         std::string(12, ' ') + "@X0DBytes" + kCrLf +  //
         kRule + kCrLf;
}

const std::string kFooter =
    kRule + kCrLf + std::string(13, ' ') + "@X0AKembrix - The Orbisk Files Directory Lister - v" +
    KEMBRIX_PROJECT_VERSION + "@X0E" + kCrLf + std::string(10, ' ') +
    "@X0CFreeware for sysops: copy and share it freely. No warranty@X0E" + kCrLf + kRule + kCrLf;

// Begins with a CR LF although the area line before it has already ended, which leaves one blank
// line above @MORE@.
const std::string kPageBreak = "\r\n@MORE@\r\n";

// Worked example A: area 7, "Games Area", 123 files, 4567890 bytes.
const std::string kExampleA = " @X0A  7@X0B   Games Area" + std::string(25, ' ') + "@X0C 123@X0D" +
                              std::string(7, ' ') + "   4567890@X0F\r\n";
// Worked example B: area 12, a 40-character name, 5 files, 1234567 bytes.
const std::string kExampleB = " @X0A 12@X0B   Shareware Utilities and Programs for DOS\r\n" +
                              std::string(50, ' ') + "@X0C   5@X0D" + std::string(7, ' ') +
                              "   1234567@X0F\r\n";

class DisplayFileTest : public ::testing::Test {
 protected:
  DisplayFileTest() {
    tree.makeDirectory("BBS/display");
    settings.bbsRoot = "BBS\\";
    settings.levelTag = "10";
    settings.sysopName = "Sam Sysop";
  }
  AreaRecord area(std::int64_t number, const std::string& name) {
    AreaRecord record;
    record.number = number;
    record.name = name;
    return record;
  }
  // Call it after close(): until then the name still holds the old file, or nothing.
  std::string written() { return tree.displayFile(settings.levelTag); }

  // fs works on tree, so tree must stay declared before it, to be built first and destroyed last.
  BbsTree tree;
  TreeFileSystem fs{tree};
  RunSettings settings;
};

// The number part takes 15 bytes and the name column 35, so the file count's @X0C belongs in
// column 51. "Games Area" gets 25 blanks to reach it; the 40-byte name ends at byte 55, past that
// column, so its numbers move to a new line behind 50 blanks.
TEST_F(DisplayFileTest, WorkedExamplesAAndB) {
  DisplayFile file(fs);
  file.open(settings, PathStarts{});
  file.addArea(area(7, "Games Area"), AreaTotals{123, 4567890}, false);
  file.addArea(area(12, "Shareware Utilities and Programs for DOS"), AreaTotals{5, 1234567}, false);
  EXPECT_TRUE(file.close().ok());
  EXPECT_EQ(written(), header("Sam Sysop") + kExampleA + kExampleB + kFooter);
  // Without its CR LF the line is 15 + 35 bytes, 4 + 4 for the files, 4 + 7 + 10 for the bytes and
  // 4 for the closing @X0F: 83.
  std::string lineA = kExampleA.substr(0, kExampleA.size() - 2);
  EXPECT_EQ(lineA.size(), 83u);
}

TEST_F(DisplayFileTest, NoAreasIsHeaderThenFooter) {
  DisplayFile file(fs);
  file.open(settings, PathStarts{});
  EXPECT_TRUE(file.close().ok());
  EXPECT_EQ(written(), header("Sam Sysop") + kFooter);
  EXPECT_EQ(written().substr(written().size() - 2), "\r\n");
}

// Line for an area named "A" with 1 file and 9 bytes. `number` must have at most three digits, or
// the unsigned 3 - num.size() wraps.
std::string areaLine(int number) {
  std::string num = std::to_string(number);
  return " @X0A" + std::string(3 - num.size(), ' ') + num + "@X0B   A" + std::string(34, ' ') +
         "@X0C   1@X0D" + std::string(7, ' ') + "         9@X0F\r\n";
}

struct PagingCase {
  int areas;
  bool lastAtEnd;                // the end-of-file indication after the last area
  std::vector<int> breaksAfter;  // area lines after which a page break falls
};

class Paging : public DisplayFileTest, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(Paging, BreaksAfterEvery14thAreaLineUnlessTheDatabaseEnded) {
  const PagingCase& c = GetParam();
  DisplayFile file(fs);
  file.open(settings, PathStarts{});
  std::string expected = header("Sam Sysop");
  for (int i = 1; i <= c.areas; ++i) {
    file.addArea(area(i, "A"), AreaTotals{1, 9}, i == c.areas && c.lastAtEnd);
    expected += areaLine(i);
    if (std::find(c.breaksAfter.begin(), c.breaksAfter.end(), i) != c.breaksAfter.end()) {
      expected += kPageBreak + header("Sam Sysop");
    }
  }
  EXPECT_TRUE(file.close().ok());
  EXPECT_EQ(written(), expected + kFooter) << c.areas << " areas";
}

// Fourteen areas appear twice: without the end indication a break and a fresh header come even
// though no area follows, with it the footer comes directly. The 28 and 29 cases show that
// counting starts again after a break.
INSTANTIATE_TEST_SUITE_P(Counts, Paging,
                         ::testing::Values(PagingCase{13, false, {}}, PagingCase{14, false, {14}},
                                           PagingCase{15, false, {14}},
                                           PagingCase{28, false, {14, 28}},
                                           PagingCase{14, true, {}},
                                           PagingCase{29, false, {14, 28}}));

struct NameCase {
  std::string name;
  std::string line;
};

class AreaNames : public DisplayFileTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(AreaNames, LongNamesSplitTheLine) {
  DisplayFile file(fs);
  file.open(settings, PathStarts{});
  file.addArea(area(1, GetParam().name), AreaTotals{2, 3}, false);
  EXPECT_TRUE(file.close().ok());
  EXPECT_EQ(written(), header("Sam Sysop") + GetParam().line + kFooter) << GetParam().name.size();
}

const std::string kTail = "@X0C   2@X0D" + std::string(7, ' ') + "         3@X0F\r\n";
// A 35-byte name fills its column exactly and stays on one line; 36 is the first length to split.
// Macros in a name are copied as plain bytes, so "@X0C@CLS@" counts as 9 and gets 26 blanks.
INSTANTIATE_TEST_SUITE_P(
    Lengths, AreaNames,
    ::testing::Values(
        NameCase{std::string(35, 'N'), " @X0A  1@X0B   " + std::string(35, 'N') + kTail},
        NameCase{std::string(36, 'N'),
                 " @X0A  1@X0B   " + std::string(36, 'N') + "\r\n" + std::string(50, ' ') + kTail},
        NameCase{std::string(41, 'N'),
                 " @X0A  1@X0B   " + std::string(41, 'N') + "\r\n" + std::string(50, ' ') + kTail},
        NameCase{"", " @X0A  1@X0B   " + std::string(35, ' ') + kTail},
        NameCase{"@X0C@CLS@", " @X0A  1@X0B   @X0C@CLS@" + std::string(26, ' ') + kTail}));

// "%1000" is two bytes wider than its field, so even a 34-byte name ends at byte 51 and splits the
// line. "%10000" likewise takes two of the seven blanks after @X0D, and the byte total still
// starts in column 70.
TEST_F(DisplayFileTest, OverflowingNumbersPushTheLineRight) {
  DisplayFile file(fs);
  file.open(settings, PathStarts{});
  file.addArea(area(1000, std::string(34, 'N')), AreaTotals{10000, 12'000'000'000}, false);
  EXPECT_TRUE(file.close().ok());
  std::string expected = " @X0A%1000@X0B   " + std::string(34, 'N') + "\r\n" +
                         std::string(50, ' ') + "@X0C%10000@X0D" + "     " + "%12000000000@X0F\r\n";
  EXPECT_EQ(written(), header("Sam Sysop") + expected + kFooter);
}

// 47 is the 40 bytes before the label plus "Sysop: ", whose trailing blank stays.
TEST_F(DisplayFileTest, EmptySysopNameEndsHeaderLineTwoAfterTheLabel) {
  settings.sysopName = "";
  DisplayFile file(fs);
  file.open(settings, PathStarts{});
  EXPECT_TRUE(file.close().ok());
  std::string text = written();
  std::size_t second = text.find("\r\n") + 2;
  EXPECT_EQ(text.find("\r\n", second) - second, 47u);
}

// The old file is far longer than the new one, so any bytes left over from it would show in the
// comparison.
TEST_F(DisplayFileTest, ReplacesALongerOldFileAndNamesTheTag) {
  settings.levelTag = "ALL";
  tree.writeFile("BBS/display/dirsALL.bbs", std::string(100000, 'o'));
  EXPECT_EQ(DisplayFile::pathFor(settings), "BBS\\display\\dirsALL.bbs");
  DisplayFile file(fs);
  file.open(settings, PathStarts{});
  EXPECT_TRUE(file.close().ok());
  EXPECT_EQ(tree.read("BBS/display/dirsALL.bbs"), header("Sam Sysop") + kFooter);
}

}  // namespace

}  // namespace kembrix
