/*
 * Checks what the cell screen puts on a window by driving it through a real TextConsole and
 * ProgressScreen, with a fake window at the far end. Calls go from the console to the sink under
 * test and on to the fake, which stores the cells and logs events. The tests then compare those
 * cells with the console's own model, or look at the call counts, the event log and the cursor.
 */
#include "console/cell_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/progress_screen.h"
#include "dos/cp437.h"
#include "testing/fakes.h"

namespace kembrix {

namespace {

// A console window of cells as a test sets it up, filled with 'x' in
// attribute 0x1E (what a shell showed before); records every call, and
// fails the test on a cell drawn outside the window.
class FakeCellConsole : public CellConsole {
 public:
  FakeCellConsole(int windowRows, int windowColumns)
      : rows(windowRows),
        columns(windowColumns),
        cells(static_cast<std::size_t>(windowRows),
              std::vector<ConsoleCell>(static_cast<std::size_t>(windowColumns),
                                       ConsoleCell{U'x', 0x1E})) {}

  // Without a known size the sink assumes 25 x 80, so a test that clears sizeKnown needs a window
  // at least that large.
  std::optional<TerminalSize> measureWindow() override {
    ++measures;
    if (!sizeKnown) return std::nullopt;
    return TerminalSize{rows, columns};
  }
  void drawCells(int row, int column, std::span<const ConsoleCell> run) override {
    ++draws;
    const int last = column + static_cast<int>(run.size()) - 1;
    // Returns before storing, because at() does not check its indexes; the failure is recorded but
    // does not stop the test.
    if (row < 1 || row > rows || column < 1 || last > columns) {
      ADD_FAILURE() << "drawn outside the window: row " << row << ", columns " << column << "-"
                    << last;
      return;
    }
    for (std::size_t i = 0; i < run.size(); ++i) at(row, column + static_cast<int>(i)) = run[i];
  }
  // Rows 2 to upTo move up by one and row upTo turns blank. With upTo 25 in a 40-row window, rows
  // 26 to 40 keep their text.
  void scrollUp(int upTo) override {
    events.push_back("scroll " + std::to_string(upTo));
    for (int row = 1; row < upTo; ++row)
      cells[static_cast<std::size_t>(row - 1)] = cells[static_cast<std::size_t>(row)];
    cells[static_cast<std::size_t>(upTo - 1)].assign(static_cast<std::size_t>(columns),
                                                     ConsoleCell{U' ', foundAttribute()});
  }
  void placeCursor(int row, int column) override {
    cursorRow = row;
    cursorColumn = column;
  }
  void takeOver() override {
    cursorVisible = false;
    events.emplace_back("take over");
  }
  void handBack() override {
    cursorVisible = true;
    events.emplace_back("hand back");
  }
  // The same attribute the cells start with, so a cell drawn without colour differs from an
  // untouched one only by its glyph.
  std::uint8_t foundAttribute() override { return 0x1E; }
  void ring() override { events.emplace_back("ring"); }

  ConsoleCell& at(int row, int column) {
    return cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  }
  // Row `row` as UTF-8, trailing blanks kept.
  std::string rowText(int row) {
    std::string text;
    for (int c = 1; c <= columns; ++c) {
      const char32_t glyph = at(row, c).glyph;
      // A glyph beyond ASCII becomes one '?', so each cell gives one byte and offset n is column n
      // + 1, which substr relies on.
      text += glyph < 0x80 ? std::string(1, static_cast<char>(glyph)) : std::string("?");
    }
    return text;
  }

  int rows;
  int columns;
  bool sizeKnown = true;
  std::vector<std::vector<ConsoleCell>> cells;
  int cursorRow = 0;
  int cursorColumn = 0;
  bool cursorVisible = true;
  int measures = 0;
  int draws = 0;
  std::vector<std::string> events;
};

// The console with a cell screen over a fake window.
struct Rig {
  Rig(int rows, int columns, bool colour = true)
      : window(rows, columns), sink(window, colour), console(sink, clock, breaks) {}
  // The order matters: the sink takes the window, and the console takes the sink, the clock and
  // the breaks, so it must be built after them.
  FakeCellConsole window;
  CellScreen sink;
  FakeClock clock;
  FakeBreaks breaks;
  TextConsole console;
  ProgressScreen progress{console};
};

// A whole run up to the finish box; the console is left open.
void drawToFinish(Rig& rig) {
  rig.console.open();
  rig.progress.showBanner("20");
  for (int area = 1; area <= 12; ++area) rig.progress.showAreaNumber(area);
  rig.progress.showFinish();
}

// Each cell of the window that the screen covers holds the model's glyph and
// attribute (blink shown steady); every other cell what was there before.
void expectWindowShowsModel(FakeCellConsole& window, const Screen& model,
                            const std::string& label) {
  for (int row = 1; row <= window.rows; ++row) {
    for (int column = 1; column <= window.columns; ++column) {
      const ConsoleCell& shown = window.at(row, column);
      if (row > Screen::kRows || column > Screen::kColumns) {
        ASSERT_EQ(shown.glyph, U'x') << label << ": row " << row << ", column " << column;
        ASSERT_EQ(shown.attribute, 0x1E) << label << ": row " << row << ", column " << column;
        continue;
      }
      const Cell& cell = model.at(row, column);
      ASSERT_EQ(shown.glyph, cp437Glyph(cell.code))
          << label << ": row " << row << ", column " << column;
      // The mask drops the blink bit: 0x8F in the model is expected as 0x0F in the window.
      ASSERT_EQ(shown.attribute, cell.attribute & 0x7F)
          << label << ": row " << row << ", column " << column;
    }
  }
}

struct WindowCase {
  const char* label;
  int rows;
  int columns;
};

class CellScreenWindows : public ::testing::TestWithParam<WindowCase> {};

TEST_P(CellScreenWindows, ShowTheModelsTopLeftCellsAndKeepTheRest) {
  const WindowCase& size = GetParam();
  Rig rig(size.rows, size.columns);
  drawToFinish(rig);
  // Compared before closing, since leaving may scroll the window away from the model.
  expectWindowShowsModel(rig.window, rig.console.screen(), size.label);
  EXPECT_FALSE(rig.window.cursorVisible) << size.label;
  rig.console.close();
  EXPECT_TRUE(rig.window.cursorVisible) << size.label;
  EXPECT_EQ(rig.window.events.front(), "take over") << size.label;
  EXPECT_EQ(rig.window.events.back(), "hand back") << size.label;
}

INSTANTIATE_TEST_SUITE_P(Sizes, CellScreenWindows,
                         ::testing::Values(WindowCase{"80x25", 25, 80},
                                           WindowCase{"120x40", 40, 120},
                                           WindowCase{"60x20", 20, 60}, WindowCase{"1x1", 1, 1},
                                           WindowCase{"80x10", 10, 80},
                                           WindowCase{"40x25", 25, 40}));

TEST(CellScreen, DrawsEachChangeAsItsCellsOnly) {
  Rig rig(25, 80);
  drawToFinish(rig);
  rig.console.close();
  // Taken before reopening, so the one added draw also shows that opening, setting colours and
  // moving the cursor draw nothing; the three characters go out as one run.
  const int draws = rig.window.draws;
  rig.console.open();
  rig.console.setColours(14, 0);
  rig.console.moveTo(6, 49);
  // Two literals, because A is a hex digit and would otherwise be read as part of the \xCD escape.
  rig.console.write(
      "\x01\xCD"
      "A");
  EXPECT_EQ(rig.window.draws, draws + 1);
  EXPECT_EQ(rig.window.at(6, 49).glyph, U'\u263A');
  EXPECT_EQ(rig.window.at(6, 50).glyph, U'\u2550');
  EXPECT_EQ(rig.window.at(6, 51).glyph, U'A');
  EXPECT_EQ(rig.window.at(6, 51).attribute, 0x0E);
  rig.console.close();
}

TEST(CellScreen, BlinkIsShownSteadyAndTheToneIsTheBell) {
  Rig rig(25, 80);
  rig.console.open();
  rig.progress.showBanner("9999");
  rig.progress.showNotSetUp();
  rig.console.close();
  EXPECT_EQ(rig.console.screen().at(5, 27).attribute, 0x8F);
  EXPECT_EQ(rig.window.at(5, 27).attribute, 0x0F);
  // Offset 23 is column 24. The 26-character message fills columns 27 to 52, so Pro before it and
  // 9 after it are left from what the row held earlier.
  EXPECT_EQ(rig.window.rowText(5).substr(23, 30), "ProPlease set up the program!9");
  EXPECT_EQ(std::count(rig.window.events.begin(), rig.window.events.end(), "ring"), 1);
  // The model's cursor is at row 6, column 1, where the area label stands:
  // the prompt starts below it.
  EXPECT_EQ(rig.console.screen().row, 6);
  EXPECT_EQ(rig.window.cursorRow, 7);
  EXPECT_EQ(rig.window.cursorColumn, 1);
}

TEST(CellScreen, WithoutColourEveryCellTakesTheConsolesOwnColours) {
  Rig rig(25, 80, false);
  drawToFinish(rig);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(rig.window.at(row, column).attribute, 0x1E) << row << "," << column;
    }
  }
  // Untouched cells hold 0x1E as well, so the attributes alone would pass with nothing drawn; this
  // glyph shows that text replaced the x.
  EXPECT_EQ(rig.window.at(2, 15).glyph, U'K');
}

// Where the shell's prompt starts after the run, for the places a run can
// leave the cursor.
struct LeavingCase {
  const char* label;
  int windowRows;
  int row;
  int column;
  bool textAtCursor;
  int promptRow;
  bool scrolled;
};

class CellScreenLeaving : public ::testing::TestWithParam<LeavingCase> {};

TEST_P(CellScreenLeaving, ThePromptStartsOnAFreshRow) {
  const LeavingCase& leaving = GetParam();
  Rig rig(leaving.windowRows, 80);
  rig.console.open();
  rig.console.clear();
  rig.console.moveTo(leaving.row, 1);
  // The text has 24 characters, so column 25 is the cell just after it.
  if (leaving.textAtCursor) rig.console.write("Error 76 at pgm-ctr: 310");
  rig.console.moveTo(leaving.row, leaving.column);
  rig.console.close();
  EXPECT_EQ(rig.window.cursorRow, leaving.promptRow) << leaving.label;
  EXPECT_EQ(rig.window.cursorColumn, 1) << leaving.label;
  // The event must name the rows shown, at most 25, and come once; a scroll over another number of
  // rows counts as none.
  const bool scrolled =
      std::count(rig.window.events.begin(), rig.window.events.end(),
                 "scroll " + std::to_string(std::min(leaving.windowRows, 25))) == 1;
  EXPECT_EQ(scrolled, leaving.scrolled) << leaving.label;
}

// The prompt keeps the cursor's row when the cursor is in column 1 of an empty row, as for 12, and
// otherwise takes the next: 7 becomes 8. Past the last row shown, the rows scroll by one instead:
// cursor row 12 in a 10-row window gives prompt row 10.
INSTANTIATE_TEST_SUITE_P(
    Places, CellScreenLeaving,
    ::testing::Values(LeavingCase{"an empty row, column 1", 25, 12, 1, false, 12, false},
                      LeavingCase{"a row with text, column 1", 25, 7, 1, true, 8, false},
                      LeavingCase{"mid-row", 25, 7, 25, true, 8, false},
                      LeavingCase{"the last row", 25, 25, 25, true, 25, true},
                      LeavingCase{"an empty last row", 25, 25, 1, false, 25, false},
                      LeavingCase{"below a short window", 10, 12, 1, false, 10, true},
                      LeavingCase{"a taller window's row 25", 40, 25, 30, false, 25, true}));

TEST(CellScreen, AResizeMeasuresAgainAndRedrawsFromTheModel) {
  Rig rig(20, 60);
  rig.console.open();
  rig.progress.showBanner("20");
  rig.progress.showAreaNumber(7);
  rig.window = FakeCellConsole(25, 80);  // the window grew: its new cells hold old text
  // The new fake was assigned into the same object, so the sink's reference still holds. Its
  // counters are back at 0 and its cells all hold x, so the model's text can reach it only through
  // the redraw.
  const int measures = rig.window.measures;
  rig.sink.resized();
  EXPECT_EQ(rig.window.measures, measures + 1);
  Screen model = rig.console.screen();
  expectWindowShowsModel(rig.window, model, "after growing to 80x25");
  rig.console.close();
}

TEST(CellScreen, AWindowOfUnknownSizeIsTakenToHoldTheScreen) {
  Rig rig(25, 80);
  rig.window.sizeKnown = false;
  drawToFinish(rig);
  expectWindowShowsModel(rig.window, rig.console.screen(), "unknown size");
  rig.console.close();
}

TEST(CellScreen, NothingIsDrawnAfterClosing) {
  Rig rig(25, 80);
  drawToFinish(rig);
  rig.console.close();
  const int draws = rig.window.draws;
  // Both calls return early once the sink is closed: nothing is measured or drawn, and with no
  // second take over the last event stays the hand back.
  rig.sink.resized();
  rig.sink.continued();
  EXPECT_EQ(rig.window.draws, draws);
  EXPECT_EQ(rig.window.events.back(), "hand back");
}

}  // namespace

}  // namespace kembrix
