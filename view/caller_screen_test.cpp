/*
 * Runs small display files through a MacroDecoder and a CallerScreen into a sink that keeps
 * everything in memory, then compares the record with what a caller would have seen. RecordingSink
 * stands for both the screen and the person answering the pauses, and show drives decoder and
 * screen in the order they need. Layouts and pauses are tables of cases; colours, clearing, board
 * names and stopping have tests of their own.
 */
#include "view/caller_screen.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "view/display_macros.h"

namespace kembrix {

namespace {

// Keeps every screen as rows of text ("." for a cell never written) and
// writes down each pause as "row,column"; answers the pauses from a list
// (true: go on).
class RecordingSink : public CallerScreenSink {
 public:
  void newScreen() override { screens.emplace_back(); }
  void put(int row, int column, const ShownCell& cell) override {
    auto& rows = screens.back();
    const auto r = static_cast<std::size_t>(row);
    const auto c = static_cast<std::size_t>(column);
    // Rows and cells that were skipped must exist before the write: in "a\r\n\r\nb" the cell in
    // row 2 grows the list to three rows and leaves row 1 an empty string.
    if (rows.size() <= r) rows.resize(r + 1);
    std::string& text = rows[r];
    if (text.size() <= c) text.resize(c + 1, '.');
    text[c] = static_cast<char>(cell.code);
    attributes[{screens.size() - 1, row, column}] = cell.attribute;
    if (cell.marked) marked.push_back(static_cast<char>(cell.code));
  }
  bool pause(int row, int column) override {
    pauses.push_back(std::to_string(row) + "," + std::to_string(column));
    // With the list used up, or never filled, each pause is answered with "go on", so only tests
    // about stopping need to set answers.
    if (answers.empty()) return true;
    const bool goOn = answers.front();
    answers.erase(answers.begin());
    return goOn;
  }
  void finish() override { ++finished; }

  // Starts with one empty screen, because put writes to the last one and a file may draw before
  // any "@CLS@".
  std::vector<std::vector<std::string>> screens{1};
  // The key is screen, row and column, so a cell drawn after a clear does not overwrite the same
  // position on the screen before.
  std::map<std::tuple<std::size_t, int, int>, unsigned char> attributes;
  std::string marked;
  std::vector<std::string> pauses;
  std::vector<bool> answers;
  int finished = 0;
};

void show(CallerScreen& screen, const std::string& file) {
  MacroDecoder decoder(screen);
  for (char c : file) decoder.feed(static_cast<unsigned char>(c));
  // The decoder ends first: it may still hold bytes such as "@X0" that have to reach the screen
  // before the screen tells the sink it is over.
  decoder.finish();
  screen.finish();
}

// Each line brings its own CR LF, so lines(24) ends with the cursor on row 24, column 0, and
// nothing written there.
std::string lines(int count) {
  std::string text;
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on
  // "literal" + std::to_string(n) in optimised builds.
  for (int i = 1; i <= count; ++i) {
    text += 'L';
    text += std::to_string(i);
    text += "\r\n";
  }
  return text;
}

struct LayoutCase {
  std::string name;
  std::string file;
  std::vector<std::string> rows;  // of the one screen
};

class CallerScreenLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CallerScreenLayoutTest, PlacesCellsAsACallersTerminalDoes) {
  RecordingSink sink;
  CallerScreen screen(sink, "");
  show(screen, GetParam().file);
  ASSERT_EQ(sink.screens.size(), 1U) << GetParam().name;
  EXPECT_EQ(sink.screens[0], GetParam().rows) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, CallerScreenLayoutTest,
    ::testing::Values(LayoutCase{"CrLf", "ab\r\ncd\r\n", {"ab", "cd"}},
                      LayoutCase{"LoneLfStartsTheRowAtColumnOne", "ab\ncd", {"ab", "cd"}},
                      LayoutCase{"LoneCrGoesBackOverTheRow", "abcd\rX", {"Xbcd"}},
                      LayoutCase{"EmptyLinesKeepTheirRows", "a\r\n\r\nb", {"a", "", "b"}},
                      LayoutCase{"EightyCharactersAndTheirCrLfTakeOneRow",
                                 std::string(80, 'x') + "\r\ny",
                                 {std::string(80, 'x'), "y"}},
                      LayoutCase{"TheEightyFirstCharacterWraps",
                                 std::string(81, 'x'),
                                 {std::string(80, 'x'), "x"}},
                      LayoutCase{"CodesTakeNoCell", "@X0Aab@X1Fc", {"abc"}},
                      LayoutCase{"UnknownCodesTakeTheirCells", "@USER@", {"@USER@"}},
                      LayoutCase{"ControlCodesAreGlyphs",
                                 std::string("\0\x07\x1b", 3),
                                 {std::string("\0\x07\x1b", 3)}}),
    [](const auto& test) { return test.param.name; });

TEST(CallerScreenTest, ColoursAreTheAttributeOfTheCellsAfterThem) {
  RecordingSink sink;
  CallerScreen screen(sink, "");
  show(screen, "a@X0Ab@X9Fc");
  EXPECT_EQ((sink.attributes[{0, 0, 0}]), 0x07);
  EXPECT_EQ((sink.attributes[{0, 0, 1}]), 0x0A);
  EXPECT_EQ((sink.attributes[{0, 0, 2}]), 0x9F);
}

TEST(CallerScreenTest, ClearScreenStartsAFreshScreen) {
  RecordingSink sink;
  CallerScreen screen(sink, "");
  // The CR LF moves to row 1 but puts no cell there, which is why the first screen holds a single
  // row.
  show(screen, "one\r\n@CLS@two");
  ASSERT_EQ(sink.screens.size(), 2U);
  EXPECT_EQ(sink.screens[0], std::vector<std::string>{"one"});
  EXPECT_EQ(sink.screens[1], std::vector<std::string>{"two"});
  EXPECT_EQ(sink.finished, 1);
}

TEST(CallerScreenTest, BoardNameIsTheNameGivenOrTheMacroMarked) {
  RecordingSink named;
  CallerScreen withName(named, "Orbisk");
  // The leading space takes column 0, so the name starts at column 1, where its colour is checked.
  show(withName, " @X0E@BOARDNAME@ File Areas");
  EXPECT_EQ(named.screens[0][0], " Orbisk File Areas");
  EXPECT_EQ((named.attributes[{0, 0, 1}]), 0x0E);
  EXPECT_TRUE(named.marked.empty());
  EXPECT_FALSE(withName.showedUnnamedBoard());

  RecordingSink unnamed;
  CallerScreen withoutName(unnamed, "");
  show(withoutName, " @BOARDNAME@ File Areas");
  EXPECT_EQ(unnamed.screens[0][0], " @BOARDNAME@ File Areas");
  EXPECT_EQ(unnamed.marked, "@BOARDNAME@");
  EXPECT_TRUE(withoutName.showedUnnamedBoard());
}

struct PauseCase {
  std::string name;
  std::string file;
  std::vector<std::string> pauses;
};

class CallerScreenPauseTest : public ::testing::TestWithParam<PauseCase> {};

TEST_P(CallerScreenPauseTest, PausesWhereTheBbsDoes) {
  RecordingSink sink;
  CallerScreen screen(sink, "");
  show(screen, GetParam().file);
  EXPECT_EQ(sink.pauses, GetParam().pauses) << GetParam().name;
}

// In "WrappedRowsCount" 23 lines lead to row 23, 80 characters fill it, and the 81st steps to row
// 24 as the 24th row gone by, so the pause comes at "24,0" before that character is put. With 49
// lines the count starts again at row 24 and is full at row 48. In "MoreStartsTheCountAgain" the
// 20 rows after the pause stay below 24.
INSTANTIATE_TEST_SUITE_P(
    Pauses, CallerScreenPauseTest,
    ::testing::Values(
        PauseCase{"MoreWhereItStands", "ab@MORE@cd", {"0,2"}},
        PauseCase{"NoAutomaticPauseWithoutMoreOn", lines(60), {}},
        // 24 rows gone by: the pause comes before the 25th row is written.
        PauseCase{"MoreOnWhenTheScreenFills", "@MOREON@" + lines(25), {"24,0"}},
        PauseCase{"MoreOnNotAtTheEndOfTheFile", "@MOREON@" + lines(24), {}},
        PauseCase{"MoreOnAgainAfterEach24Rows", "@MOREON@" + lines(49), {"24,0", "48,0"}},
        PauseCase{
            "WrappedRowsCount", "@MOREON@" + lines(23) + std::string(81, 'x') + "\r\nz", {"24,0"}},
        PauseCase{
            "MoreStartsTheCountAgain", "@MOREON@" + lines(10) + "@MORE@" + lines(20), {"10,0"}},
        PauseCase{
            "ClearScreenStartsTheCountAgain", "@MOREON@" + lines(20) + "@CLS@" + lines(20), {}}),
    [](const auto& test) { return test.param.name; });

TEST(CallerScreenTest, StopAtAPauseShowsNothingMore) {
  RecordingSink sink;
  sink.answers = {false};
  CallerScreen screen(sink, "");
  // The refused pause makes the screen ignore the line break, the clear and the text after it, so
  // no second screen appears; finish still reaches the sink once.
  show(screen, "page one@MORE@\r\n@CLS@page two");
  EXPECT_TRUE(screen.stopped());
  ASSERT_EQ(sink.screens.size(), 1U);
  EXPECT_EQ(sink.screens[0], std::vector<std::string>{"page one"});
  EXPECT_EQ(sink.finished, 1);
}

}  // namespace

}  // namespace kembrix
