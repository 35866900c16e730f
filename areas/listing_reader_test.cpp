/*
 * Writes small listings into a temporary tree, reads them back through ListingReader and checks
 * the line heads, the line count and the LF-only verdict. Two case tables drive the parameterised
 * tests, and a separate test sizes its listings from kBlockSize so that line ends fall on block
 * boundaries.
 */
#include "areas/listing_reader.h"

#include <gtest/gtest.h>

#include "dos/path_resolver.h"
#include "testing/bbs_tree.h"
#include "testing/tree_run.h"

namespace kembrix {

namespace {

std::vector<std::string> headsOf(const std::string& listing) {
  BbsTree tree;
  tree.writeFile("L", listing);
  TreeFileSystem fs(tree);
  std::optional<OpenedFile> file =
      openExistingForReading(fs, PathStarts{}, "L", Location::listingLookup, Location::listingOpen);
  std::vector<std::string> heads;
  // A listing that does not open gives the same empty result as one without lines.
  if (!file) return heads;
  // The reader only borrows the descriptor, so `file` is declared first and outlives it.
  ListingReader reader(fs, file->handle.fd(), Location::listingRead);
  std::string head;
  while (reader.nextLine(head)) heads.push_back(head);
  return heads;
}

struct LinesCase {
  const char* label;
  std::string listing;
  std::vector<std::string> heads;
};

class ListingLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(ListingLines, SplitAsTheBbsWritesThem) {
  EXPECT_EQ(headsOf(GetParam().listing), GetParam().heads);
}

using V = std::vector<std::string>;
// In crCrLf the first CR ends "A" and no LF follows it, so the second CR ends an empty line and
// takes the LF with it. The literals are split after \x1A because a following D or B would be read
// as part of the hex escape, and the explicit length 5 keeps the leading NUL.
INSTANTIATE_TEST_SUITE_P(
    Rules, ListingLines,
    ::testing::Values(LinesCase{"crlf", "A\r\nB\r\n", V{"A", "B"}},
                      LinesCase{"crOnly", "A\rB\r", V{"A", "B"}},
                      LinesCase{"lfOnlyIsOneLine", "A\nB\nC\n", V{"A\nB\nC\n"}},
                      LinesCase{"lastLineWithoutEnd", "A\r\nB", V{"A", "B"}},
                      LinesCase{"emptyLines", "A\r\n\r\nB\r\n", V{"A", "", "B"}},
                      LinesCase{"crCrLf", "A\r\r\nB", V{"A", "", "B"}},
                      LinesCase{"ctrlZAlone", "\x1A", V{}},
                      LinesCase{"ctrlZCutsALine",
                                "A\r\nBC\x1A"
                                "D\r\nE\r\n",
                                V{"A", "BC"}},
                      LinesCase{"ctrlZAfterLineEnd",
                                "A\r\n\x1A"
                                "B\r\n",
                                V{"A"}},
                      LinesCase{"headIsTwelveBytes", "FOO.ZIP      1234 A long description\r\n",
                                V{"FOO.ZIP     "}},
                      LinesCase{"nulAndHighBytes", std::string("\0\x8E\xFF\r\n", 5),
                                V{std::string("\0\x8E\xFF", 3)}}),
    [](const auto& param) { return std::string(param.param.label); });

TEST(ListingLinesAcrossBlocks, LongLinesAndLineEndsSplitBetweenBlocks) {
  const std::size_t block = ListingReader::kBlockSize;
  // A CR as the last byte of one block and its LF the first of the next.
  std::string listing = std::string(block - 1, 'x') + "\r\nNEXT\r\n";
  // The CR uses up the first block, so the reader must fetch the next one to drop the LF;
  // otherwise the second head would be "\nNEXT".
  EXPECT_EQ(headsOf(listing), (V{"xxxxxxxxxxxx", "NEXT"}));
  // A line of several blocks (10 MB) counts once.
  EXPECT_EQ(headsOf("BIG.ZIP" + std::string(std::size_t{10'000'000}, ' ') + "\r\nA"),
            (V{"BIG.ZIP     ", "A"}));
  // A Ctrl-Z just past a block boundary.
  EXPECT_EQ(headsOf(std::string(block, 'y') + "\x1A"
                                              "more"),
            (V{"yyyyyyyyyyyy"}));
}

struct LineEndCase {
  const char* label;
  std::string listing;
  bool linefeedOnly;
  // The number left after nextLine() has returned false, which does not advance it.
  std::int64_t lastLine;
};

class ListingLineEnds : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(ListingLineEnds, NotesLinefeedOnlyListingsAndCountsLines) {
  BbsTree tree;
  tree.writeFile("L", GetParam().listing);
  TreeFileSystem fs(tree);
  std::optional<OpenedFile> file =
      openExistingForReading(fs, PathStarts{}, "L", Location::listingLookup, Location::listingOpen);
  ASSERT_TRUE(file);
  ListingReader reader(fs, file->handle.fd(), Location::listingRead);
  std::string head;
  // Both results cover only what has been read, so the listing is drained first.
  while (reader.nextLine(head)) {
  }
  EXPECT_EQ(reader.linefeedOnly(), GetParam().linefeedOnly) << GetParam().label;
  EXPECT_EQ(reader.lineNumber(), GetParam().lastLine) << GetParam().label;
}

// In lfPastABlock the head is long full and the LF lies at offset 65546, so it is noticed only if
// every block of a line is searched. In crlfWithAStrayLf the first CR has settled the verdict, and
// "B\nC" counts as one line, giving 2.
INSTANTIATE_TEST_SUITE_P(
    Rules, ListingLineEnds,
    ::testing::Values(
        LineEndCase{"crlf", "A\r\nB\r\n", false, 2}, LineEndCase{"crOnly", "A\rB\rC", false, 3},
        LineEndCase{"lfOnly", "A.ZIP\nB.ZIP\n", true, 1},
        LineEndCase{"lfAfterTheHead", "LONGNAME.ZIP  a description\nB.ZIP\n", true, 1},
        LineEndCase{"lfPastABlock", std::string(ListingReader::kBlockSize + 10, 'x') + "\nB\n",
                    true, 1},
        LineEndCase{"lfAfterCtrlZIsNotRead", "A\x1A\nB\n", false, 1},
        LineEndCase{"noLineEndAtAll", "A.ZIP", false, 1},
        LineEndCase{"crlfWithAStrayLf", "A\r\nB\nC\r\n", false, 2}),
    [](const auto& param) { return std::string(param.param.label); });

}  // namespace

}  // namespace kembrix
