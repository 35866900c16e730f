/*
 * Checks what the progress screen leaves in the console's model. A test draws one or more states
 * through the fixture's console, then either repeats them in a hand-built grid and compares the
 * two cell by cell, or reads single rows, attributes and the cursor. The sink is a fake that draws
 * nothing and counts tones, and time comes from a fake clock, so pauses can be measured. States
 * that overlay the banner are tested with the banner drawn first.
 */
#include "console/progress_screen.h"

#include <gtest/gtest.h>

#include "console/terminal_screen.h"
#include "display/program_text.h"
#include "testing/bbs_tree.h"
#include "testing/fakes.h"

namespace kembrix {

namespace {

// The screen expected after each state, built from the layout: every cell not
// covered by an element is a blank in 11 on 0.
class ExpectedScreen {
 public:
  // The array has no initial values of its own; this fill gives it the state left by clearing in
  // light cyan on black.
  ExpectedScreen() {
    for (auto& row : cells) row.fill(Cell{' ', 11});
  }
  // Rows and columns count from 1 as on the console, the array from 0: put(6, 49, "  7", 11) fills
  // cells[5][48] to cells[5][50]. Nothing wraps here, so the text must fit between its column and
  // column 80. A later call overwrites an earlier one, just as on the screen.
  void put(int row, int column, const std::string& text, unsigned char attribute) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1) + i] =
          Cell{static_cast<unsigned char>(text[i]), attribute};
    }
  }
  void box(int top) {
    put(top, 1, boxEdge('\xC9', '\xBB'), 11);
    put(top + 1, 1, "\xBA", 11);
    put(top + 1, 80, "\xBA", 11);
    put(top + 2, 1, boxEdge('\xC8', '\xBC'), 11);
  }
  // A full-width double rule between two corners. Built in place: GCC 12 at -O2
  // and above sees a false overlap in `"corner" + std::string(...)`.
  static std::string boxEdge(char left, char right) {
    std::string edge(80, '\xCD');
    edge.front() = left;
    edge.back() = right;
    return edge;
  }
  void banner(const std::string& level) {
    box(1);
    put(2, 15,
        std::string("Kembrix - The Orbisk Files Directory Lister - v") + KEMBRIX_PROJECT_VERSION,
        14);
    put(5, 24, "Processing Security Level ", 14);
    put(5, 50, level, 11);
    put(6, 27, "Processing File Area ", 14);
  }
  std::array<std::array<Cell, 80>, 25> cells;
};

// Uses EXPECT, not ASSERT, so one run reports every differing cell. The unary plus turns the
// attributes into int, which makes a failure print numbers instead of characters.
void expectScreen(const Screen& actual, const ExpectedScreen& expected) {
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const Cell& want =
          expected.cells[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
      const Cell& got = actual.at(r, c);
      EXPECT_EQ(got.code, want.code) << "row " << r << " column " << c;
      EXPECT_EQ(+got.attribute, +want.attribute) << "row " << r << " column " << c;
    }
  }
}

class ProgressScreenTest : public ::testing::Test {
 protected:
  ProgressScreenTest() { console.open(); }
  const Screen& screen() { return console.screen(); }
  // Declaration order matters from here on: the console is built on the three fakes and the
  // progress screen on the console.
  NoScreen sink;
  FakeClock clock;
  FakeBreaks breaks;
  TextConsole console{sink, clock, breaks};
  ProgressScreen progress{console};
  ExpectedScreen expected;
};

TEST_F(ProgressScreenTest, BannerLeavesTheCursorAfterTheAreaLabel) {
  progress.showBanner("9999");
  expected.banner("9999");
  expectScreen(screen(), expected);
  EXPECT_EQ(screen().row, 6);
  // The area label and its trailing blank are 21 characters from column 27, so the cursor stops at
  // 27 + 21 = 48.
  EXPECT_EQ(screen().column, 48);
  EXPECT_EQ(screen().attribute, 14);
}

// The version on the screen is the one CMakeLists.txt declares for the project,
// right after the title, and nothing follows it inside the box.
TEST_F(ProgressScreenTest, BannerShowsTheProjectVersion) {
  progress.showBanner("10");
  std::string row;
  // Starts at column 2 and stops at 79 to leave out the box's vertical lines, which would
  // otherwise count as the last non-blank.
  for (int c = 2; c <= 79; ++c) row += static_cast<char>(screen().at(2, c).code);
  const std::string shown = "Lister - v" + std::string(KEMBRIX_PROJECT_VERSION) + " ";
  EXPECT_NE(row.find(shown), std::string::npos) << row;
  // `shown` ends in a blank, so its last visible character, the end of the version, lies at its
  // start + size - 2.
  EXPECT_EQ(row.find_last_not_of(' '), row.find(shown) + shown.size() - 2) << row;
  EXPECT_STREQ(kVersionText, KEMBRIX_PROJECT_VERSION);
}

TEST_F(ProgressScreenTest, AreaNumbersCoverTheFieldAndOverflowToTheRight) {
  progress.showBanner("10");
  progress.showAreaNumber(7);
  expected.banner("10");
  expected.put(6, 49, "  7", 11);
  expectScreen(screen(), expected);
  progress.showAreaNumber(1000);
  // Four digits do not fit the field of 3: the number comes out whole behind a "%", and its five
  // characters reach from column 49 to 53.
  expected.put(6, 49, "%1000", 11);
  expectScreen(screen(), expected);
  progress.showAreaNumber(40000);
  EXPECT_EQ(screenRow(screen(), 6), "                          Processing File Area  %40000");
  EXPECT_EQ(screen().row, 6);
}

TEST_F(ProgressScreenTest, FinishBoxAndCursorOnRow12) {
  progress.showBanner("20");
  progress.showAreaNumber(3);
  progress.showFinish();
  expected.banner("20");
  expected.put(6, 49, "  3", 11);
  expected.box(8);
  expected.put(9, 11, "Freeware for sysops: copy and share it freely. No warranty", 14);
  expectScreen(screen(), expected);
  EXPECT_EQ(screen().row, 12);
  EXPECT_EQ(screen().column, 1);
  EXPECT_EQ(screen().attribute, 7);
}

struct NotSetUpCase {
  std::string level;
  std::string afterMessage;  // what remains of the level text after column 52
};

class NotSetUp : public ProgressScreenTest, public ::testing::WithParamInterface<NotSetUpCase> {};

TEST_P(NotSetUp, MessageLiesOverTheLevelLine) {
  std::int64_t start = clock.now();
  progress.showBanner(GetParam().level);
  progress.showNotSetUp();
  expected.banner(GetParam().level);
  // The message keeps the banner's black background; 0x8F is the blink bit 0x80 plus bright white,
  // 15.
  expected.put(5, 27, "Please set up the program!", 0x8F);
  expectScreen(screen(), expected);
  // "9999" fills columns 50 to 53 and the message ends in column 52, so one "9" is left; "5" sits
  // in column 50 and vanishes.
  EXPECT_EQ(screenRow(screen(), 5),
            "                       Pro"
            "Please set up the program!" +
                GetParam().afterMessage);
  EXPECT_EQ(screen().row, 6);
  EXPECT_EQ(screen().column, 1);
  EXPECT_EQ(screen().attribute, 7);
  EXPECT_EQ(sink.tones, 1);
  // beep (8-9 ticks) and 55 ticks of pause: about 3.45 s
  std::int64_t took = clock.now() - start;
  // The clock counts nanoseconds, so the bounds are 3.40 s and 3.52 s.
  EXPECT_GT(took, 3'400'000'000);
  EXPECT_LT(took, 3'520'000'000);
}

INSTANTIATE_TEST_SUITE_P(Levels, NotSetUp,
                         ::testing::Values(NotSetUpCase{"9999", "9"}, NotSetUpCase{"5", ""}));

TEST_F(ProgressScreenTest, LongLevelTextsMoveOrWrap) {
  // From column 50 only 31 cells are left, one too few for 32 characters, so the whole text moves
  // to the start of row 6. The area label then covers it from column 27, leaving 26 letters.
  std::string level32(32, 'L');
  progress.showBanner(level32);
  EXPECT_EQ(screenRow(screen(), 5), "                       Processing Security Level");
  EXPECT_EQ(screenRow(screen(), 6), std::string(26, 'L') + "Processing File Area");
  EXPECT_EQ(screen().at(6, 1).attribute, 11);

  // 81 characters fit no row at all, so the text is split instead of moved: 31 on row 5, the other
  // 50 on row 6.
  progress.showBanner(std::string(81, 'M'));
  EXPECT_EQ(screenRow(screen(), 5),
            "                       Processing Security Level " + std::string(31, 'M'));
  EXPECT_EQ(screenRow(screen(), 6).substr(0, 26), std::string(26, 'M'));
  EXPECT_EQ(screenRow(screen(), 7), "");
}

TEST_F(ProgressScreenTest, ErrorReportGoesOnRow7InGreyOnBlack) {
  progress.showBanner("10");
  progress.showAreaNumber(2);
  progress.showError(76, Location::listingLookup);
  EXPECT_EQ(screenRow(screen(), 7), "Error 76 at pgm-ctr: 310");
  EXPECT_EQ(screen().at(7, 1).attribute, 7);
  EXPECT_EQ(screenRow(screen(), 6), "                          Processing File Area    2");
}

TEST_F(ProgressScreenTest, ErrorReportOnTheLastRowScrollsFirst) {
  // Skips the banner: the report needs only a cursor position, and row 25 is the one where ending
  // the line must scroll.
  console.moveTo(25, 1);
  console.write("bottom");
  progress.showError(61, Location::displayWrite);
  EXPECT_EQ(screenRow(screen(), 24), "bottom");
  EXPECT_EQ(screenRow(screen(), 25), "Error 61 at pgm-ctr: 420");
}

}  // namespace

}  // namespace kembrix
