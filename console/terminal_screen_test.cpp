/*
 * Checks the bytes and mode changes that the two sinks send to a terminal. Each test runs a real
 * console and progress screen over a fake terminal that records output and events. Some tests
 * compare the exact sequences; others feed the output to a virtual terminal, which interprets it,
 * and compare the rows it shows with the console's model. That second way also catches wrapping,
 * scrolling and a misplaced cursor, which the bytes alone do not make obvious. A terminal's size
 * has to be set before the console is opened, or be followed by a resize call.
 */
#include "console/terminal_screen.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "console/progress_screen.h"
#include "dos/cp437.h"
#include "testing/fakes.h"
#include "testing/virtual_terminal.h"

namespace kembrix {

namespace {

// Row `row` of the model as the top-left `columns` cells show it.
std::string clippedModelRow(const Screen& screen, int row, int columns) {
  std::string text;
  // A terminal wider than the model must not read past column 80. Trailing blanks are dropped
  // because the virtual terminal's row text has none either, so an empty row gives "".
  int last = std::min(columns, Screen::kColumns);
  while (last > 0 && cp437Glyph(screen.at(row, last).code) == U' ') --last;
  for (int c = 1; c <= last; ++c) appendGlyphUtf8(text, screen.at(row, c).code);
  return text;
}

struct AttributeCase {
  // Bits 0-3 are the foreground, bits 4-6 the background and bit 7 blinking.
  unsigned char attribute;
  std::string sequence;
};

class AttributeSequence : public ::testing::TestWithParam<AttributeCase> {};

// The function is static and depends on the attribute alone, so no console or terminal is needed.
TEST_P(AttributeSequence, MapsThePcPaletteOntoTheTerminal) {
  EXPECT_EQ(TerminalScreen::attributeSequence(GetParam().attribute), GetParam().sequence)
      << +GetParam().attribute;
}

// For 0x0B the foreground is 11: it is bright, so the base is 90, and 11 % 8 = 3 maps to terminal
// colour 6, giving 96. In 0x13 foreground 3 gives 30 + 6 = 36 and background 1 gives 40 + 4 = 44.
INSTANTIATE_TEST_SUITE_P(
    Palette, AttributeSequence,
    ::testing::Values(AttributeCase{0x07, "\x1b[0;37;40m"}, AttributeCase{0x0B, "\x1b[0;96;40m"},
                      AttributeCase{0x0E, "\x1b[0;93;40m"}, AttributeCase{0x8F, "\x1b[0;97;40;5m"},
                      AttributeCase{0x01, "\x1b[0;34;40m"}, AttributeCase{0x04, "\x1b[0;31;40m"},
                      AttributeCase{0x06, "\x1b[0;33;40m"}, AttributeCase{0x0C, "\x1b[0;91;40m"},
                      AttributeCase{0x08, "\x1b[0;90;40m"}, AttributeCase{0x13, "\x1b[0;36;44m"},
                      AttributeCase{0x60, "\x1b[0;30;43m"}));

// A console drawn through `Sink` onto a fake terminal, and the progress
// screen on it: what every test here starts from. The terminal's size may be
// set until the console is opened.
template <typename Sink>
struct ScreenRig {
  // Passes on whatever the sink takes after the terminal: the colour flag for TerminalScreen,
  // nothing for TranscriptScreen.
  template <typename... SinkArguments>
  explicit ScreenRig(SinkArguments... arguments) : sink(terminal, arguments...) {}

  // The order of the members is fixed twice over. Each is built from those above it, and on
  // destruction the sink must go before the terminal, which its destructor may still write to.
  // Tests also unpack the rig by position, so a new or moved member changes what their names refer
  // to.
  FakeTerminal terminal;
  Sink sink;
  FakeClock clock;
  FakeBreaks breaks;
  TextConsole console{sink, clock, breaks};
  ProgressScreen progress{console};
};

class TerminalScreenTest : public ::testing::Test {
 protected:
  ScreenRig<TerminalScreen> rig{true};
  // These are references into the rig and so must be declared after it.
  FakeTerminal& terminal = rig.terminal;
  TerminalScreen& sink = rig.sink;
  TextConsole& console = rig.console;
  ProgressScreen& progress = rig.progress;
};

TEST_F(TerminalScreenTest, HidesTheCursorPlacesRunsAndRestoresAtClose) {
  console.open();
  // With colour on, opening sends no attribute reset, only the sequence that hides the cursor.
  EXPECT_EQ(terminal.output, "\x1b[?25l");
  terminal.output.clear();
  console.setColours(14, 0);
  console.moveTo(6, 49);
  // The literal is split because a hex escape takes in every hex digit that follows: "\xCDA" would
  // be read as one character.
  console.write(
      "\x01\xCD"
      "A");
  // One cursor move and one colour sequence serve the whole run, as its three cells share an
  // attribute. Codes 0x01 and 0xCD are drawn as glyphs, not sent as control bytes.
  EXPECT_EQ(terminal.output,
            "\x1b[6;49H\x1b[0;93;40m\xE2\x98\xBA\xE2\x95\x90"
            "A");
  terminal.output.clear();
  const std::size_t sends = terminal.events.size();
  console.moveTo(3, 79);
  console.write("xyz");  // the fit rule moves it to row 4
  // No colour sequence this time: the attribute is still the one the terminal was last told.
  EXPECT_EQ(terminal.output, "\x1b[4;1Hxyz");
  EXPECT_EQ(terminal.events.size(), sends + 1);  // one write per change
  terminal.output.clear();
  console.beep();
  EXPECT_EQ(terminal.output, "\a");
  terminal.output.clear();
  console.close();
  // The cursor is in column 4: the prompt goes to the start of the next row.
  EXPECT_EQ(terminal.output, "\x1b[0m\x1b[5;1H\x1b[?25h");
  EXPECT_EQ(console.screen().row, 4);
  EXPECT_EQ(console.screen().column, 4);
}

TEST_F(TerminalScreenTest, EchoIsOffFromOpeningUntilTheLastByteAtClosing) {
  console.open();
  ASSERT_GE(terminal.events.size(), 2U);
  // Echo goes off before the first byte is sent.
  EXPECT_EQ(terminal.events[0], "[echo off]");
  EXPECT_TRUE(terminal.echoOff);
  console.moveTo(2, 2);
  console.write("run");
  console.close();
  EXPECT_FALSE(terminal.echoOff);
  EXPECT_EQ(terminal.events.back(), "[modes restored]");
  // The reset and cursor sequence goes out before the modes are restored, so echo is still off
  // while it is being sent.
  EXPECT_EQ(terminal.events[terminal.events.size() - 2].substr(0, 4), "\x1b[0m");
  console.close();  // a second close changes nothing
  EXPECT_EQ(terminal.events.back(), "[modes restored]");
}

TEST_F(TerminalScreenTest, ScrollRedrawsRowsOneToTwentyFive) {
  console.open();
  console.moveTo(25, 1);
  console.write("a");
  terminal.output.clear();
  // Ending row 25 scrolls the model, which the sink shows by placing all 25 rows again with
  // absolute moves.
  console.endLine();
  EXPECT_NE(terminal.output.find("\x1b[24;1H"), std::string::npos);
  EXPECT_NE(terminal.output.find("\x1b[25;1H"), std::string::npos);
  EXPECT_EQ(terminal.output.find("\x1b[26;"), std::string::npos);
  EXPECT_EQ(terminal.output.find('\n'), std::string::npos);  // never the terminal's own scroll
}

// A whole run of the progress screen on terminals of several sizes: what
// the terminal shows is the model's top-left corner, never wrapped or scrolled.
struct SizeCase {
  const char* label;
  // nullopt stands for a terminal that cannot tell its size; the sink then draws the full 25 by
  // 80.
  std::optional<TerminalSize> size;
  // The smaller of the terminal's and the model's size: 100x40 shows 25 rows of 80 columns.
  int shownRows;
  int shownColumns;
};

class TerminalSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TerminalSizes, ShowOnlyTheCellsThatFit) {
  const SizeCase& size = GetParam();
  // A rig of its own instead of the fixture's, built afresh for each size.
  ScreenRig<TerminalScreen> rig(true);
  auto& [terminal, sink, clock, breaks, console, progress] = rig;
  terminal.terminalSize = size.size;
  console.open();
  progress.showBanner("20");
  for (int area = 1; area <= 12; ++area) progress.showAreaNumber(area);
  progress.showFinish();
  const int rows = size.size ? size.size->rows : 25;
  const int columns = size.size ? size.size->columns : 80;
  // The virtual terminal gets the true size, so a cell drawn past its edge would show up as a wrap
  // or a scroll.
  VirtualTerminal shown(rows, columns);
  shown.feed(terminal.output);
  EXPECT_EQ(shown.wraps, 0) << size.label;
  EXPECT_EQ(shown.scrolls, 0) << size.label;
  for (int row = 1; row <= size.shownRows; ++row) {
    EXPECT_EQ(shown.rowText(row), clippedModelRow(console.screen(), row, size.shownColumns))
        << size.label << " row " << row;
  }
  // Only a terminal taller than 25 rows gets here; on 100x40, rows 26 to 40 must stay untouched.
  for (int row = size.shownRows + 1; row <= rows; ++row) {
    EXPECT_EQ(shown.rowText(row), "") << size.label << " row " << row;
  }
  // Marks where drawing ends. The closing bytes are fed separately, after the checks above,
  // because closing is allowed to scroll a terminal on which the cursor's row is not visible.
  const std::size_t drawn = terminal.output.size();
  console.close();
  shown.feed(terminal.output.substr(drawn));
  EXPECT_TRUE(shown.cursorVisible) << size.label;
  // The finish leaves the cursor on row 12, column 1; below the rows shown
  // the prompt goes after the last one.
  EXPECT_EQ(shown.cursorRow, std::min(12, rows)) << size.label;
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalSizes,
                         ::testing::Values(SizeCase{"80x25", TerminalSize{25, 80}, 25, 80},
                                           SizeCase{"60x20", TerminalSize{20, 60}, 20, 60},
                                           SizeCase{"80x24", TerminalSize{24, 80}, 24, 80},
                                           SizeCase{"100x40", TerminalSize{40, 100}, 25, 80},
                                           SizeCase{"40x10", TerminalSize{10, 40}, 10, 40},
                                           SizeCase{"unknown size", std::nullopt, 25, 80}),
                         [](const ::testing::TestParamInfo<SizeCase>& p) {
                           std::string name = p.param.label;
                           // Test names may hold only letters, digits and underscores, so the
                           // blank in "unknown size" has to go.
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// Where the shell's prompt starts after closing, for the endings a run has.
struct ClosingCase {
  const char* label;
  TerminalSize size;
  // Gets both the console and the progress screen, so that an ending can be a real state of a run
  // or a bare cursor position.
  std::function<void(TextConsole&, ProgressScreen&)> run;
  int promptRow;
  int promptColumn;
  int scrolls;  // of the rows shown, by ending the last line
};

class ClosingRule : public ::testing::TestWithParam<ClosingCase> {};

TEST_P(ClosingRule, StartsThePromptOnAFreshRow) {
  const ClosingCase& ending = GetParam();
  ScreenRig<TerminalScreen> rig(true);
  auto& [terminal, sink, clock, breaks, console, progress] = rig;
  terminal.terminalSize = ending.size;
  VirtualTerminal shown(ending.size.rows, ending.size.columns);
  // Text that was there before the console opened. It is checked at the end only on terminals
  // taller than 25 rows, where the console has no business on that row.
  shown.setRow(ending.size.rows, "shell text below the screen");
  console.open();
  ending.run(console, progress);
  // A copy, so that it still holds the cursor from before closing when the two are compared.
  const Screen before = console.screen();
  console.close();
  shown.feed(terminal.output);
  EXPECT_EQ(shown.cursorRow, ending.promptRow) << ending.label;
  EXPECT_EQ(shown.cursorColumn, ending.promptColumn) << ending.label;
  EXPECT_EQ(shown.scrolls, ending.scrolls) << ending.label;
  EXPECT_EQ(shown.wraps, 0) << ending.label;
  EXPECT_TRUE(shown.cursorVisible) << ending.label;
  // Looks from the last plain reset onwards. Colour sequences begin with "\x1b[0;" and not
  // "\x1b[0m", so the search cannot stop at one of them.
  EXPECT_EQ(terminal.output.substr(terminal.output.rfind("\x1b[0m")).find(";40m"),
            std::string::npos)
      << ending.label << ": attributes are reset before the prompt";
  // The model's cursor stays where the run left it.
  EXPECT_EQ(console.screen().row, before.row) << ending.label;
  EXPECT_EQ(console.screen().column, before.column) << ending.label;
  if (ending.size.rows > Screen::kRows) {
    EXPECT_EQ(shown.rowText(ending.size.rows), "shell text below the screen")
        << ending.label << ": only rows 1-25 scroll";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, ClosingRule,
    ::testing::Values(ClosingCase{"finish: column 1 of an empty row",
                                  {25, 80},
                                  [](TextConsole&, ProgressScreen& p) {
                                    // The finish leaves the cursor on row 12, column 1, with
                                    // nothing on that row, so the prompt can start right there.
                                    p.showBanner("20");
                                    p.showAreaNumber(3);
                                    p.showFinish();
                                  },
                                  12,
                                  1,
                                  0},
                      ClosingCase{"not set up: column 1, text further on the row",
                                  {25, 80},
                                  [](TextConsole&, ProgressScreen& p) {
                                    // The cursor ends in column 1 of row 6, but the area label
                                    // further along that row means it is not free, so the prompt
                                    // moves to row 7.
                                    p.showBanner("9999");
                                    p.showNotSetUp();
                                  },
                                  7,
                                  1,
                                  0},
                      ClosingCase{"error report: after its last character",
                                  {25, 80},
                                  [](TextConsole&, ProgressScreen& p) {
                                    // The report is written on row 7 and leaves the cursor behind
                                    // its last character, so the prompt takes row 8.
                                    p.showBanner("20");
                                    p.showAreaNumber(3);
                                    p.showError(76, Location::listingLookup);
                                  },
                                  8,
                                  1,
                                  0},
                      ClosingCase{"break during the walk",
                                  {25, 80},
                                  [](TextConsole&, ProgressScreen& p) {
                                    // The cursor is still behind the number on row 6, as when a
                                    // run stops between two areas.
                                    p.showBanner("20");
                                    p.showAreaNumber(3);
                                  },
                                  7,
                                  1,
                                  0},
                      ClosingCase{"last row filled: rows 1-25 scroll, rows below stay",
                                  {30, 80},
                                  [](TextConsole& c, ProgressScreen&) {
                                    c.moveTo(1, 1);
                                    c.write("top");
                                    c.moveTo(25, 1);
                                    // Fills row 25 to its last column. No fresh row is left below,
                                    // so the rows shown scroll by one and the prompt takes row 25.
                                    c.write(std::string(80, 'x'));
                                  },
                                  25,
                                  1,
                                  1},
                      ClosingCase{"cursor below the rows of a small terminal",
                                  {20, 60},
                                  [](TextConsole& c, ProgressScreen&) {
                                    // Row 23 does not exist on a terminal of 20 rows. The text is
                                    // not drawn, and closing scrolls once to free row 20 for the
                                    // prompt.
                                    c.moveTo(23, 5);
                                    c.write("hidden");
                                  },
                                  20,
                                  1,
                                  1}),
    [](const ::testing::TestParamInfo<ClosingCase>& p) {
      // The labels contain blanks, colons and commas, which test names do not allow, so the index
      // is used.
      return "case" + std::to_string(p.index);
    });

TEST_F(TerminalScreenTest, LastRowEndingScrollsRowsOneToTwentyFiveOnly) {
  terminal.terminalSize = TerminalSize{30, 80};
  console.open();
  console.moveTo(1, 1);
  console.write("top");
  // Column 2 shows in the result: the row arrives on row 24 with its leading blank, moved up by
  // exactly one and otherwise unchanged.
  console.moveTo(25, 2);
  console.write("last");
  console.close();
  VirtualTerminal shown(30, 80);
  // Lies just below the scrolling region of rows 1 to 25, so it would move if the whole terminal
  // scrolled.
  shown.setRow(26, "below");
  shown.feed(terminal.output);
  EXPECT_EQ(shown.rowText(1), "");  // "top" scrolled out of rows 1-25
  EXPECT_EQ(shown.rowText(24), " last");
  EXPECT_EQ(shown.rowText(25), "");
  EXPECT_EQ(shown.rowText(26), "below");
  EXPECT_EQ(shown.cursorRow, 25);
}

TEST_F(TerminalScreenTest, ResizeRedrawsWhatNowFits) {
  terminal.terminalSize = TerminalSize{20, 60};
  console.open();
  progress.showBanner("20");
  progress.showAreaNumber(7);
  // The fake only changes its answer; the sink keeps using 20 by 60 until resized() makes it read
  // the size again.
  terminal.terminalSize = TerminalSize{25, 80};
  const std::size_t before = terminal.output.size();
  sink.resized();
  VirtualTerminal shown(25, 80);
  // Feeds only the bytes sent by the resize to an empty terminal, so the redraw must be complete
  // in itself and not rely on cells drawn earlier.
  shown.feed(terminal.output.substr(before));
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(shown.rowText(row), clippedModelRow(console.screen(), row, 80)) << "row " << row;
  }
  EXPECT_EQ(shown.wraps, 0);
  console.close();
}

TEST_F(TerminalScreenTest, SuspendLeavesTheTerminalAndContinueTakesItBack) {
  console.open();
  progress.showBanner("20");
  progress.showAreaNumber(2);
  terminal.events.clear();
  terminal.output.clear();
  sink.suspending();
  ASSERT_EQ(terminal.events.size(), 2U);
  // The area number leaves the cursor on row 6 behind text, so the shell gets row 7.
  EXPECT_EQ(terminal.events[0], "\x1b[0m\x1b[7;1H\x1b[?25h");  // as at closing
  EXPECT_EQ(terminal.events[1], "[modes restored]");
  terminal.events.clear();
  terminal.output.clear();
  sink.continued();
  ASSERT_EQ(terminal.events.size(), 2U);
  // Echo is off again before anything is redrawn, the same order as at opening.
  EXPECT_EQ(terminal.events[0], "[echo off]");
  EXPECT_EQ(terminal.events[1].substr(0, 6), "\x1b[?25l");
  VirtualTerminal shown(25, 80);
  // A shell's job message on a row that is blank in the model. The redraw sends blanks too, so it
  // must disappear.
  shown.setRow(8, "[1]+  Stopped                 kembrix 20");
  shown.feed(terminal.output);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(shown.rowText(row), clippedModelRow(console.screen(), row, 80)) << "row " << row;
  }
  EXPECT_FALSE(shown.cursorVisible);
  // The colours were reset at the stop, so the first cell sets them again.
  EXPECT_EQ(terminal.events[1].substr(0, 22), "\x1b[?25l\x1b[1;1H\x1b[0;96;40m");
  console.close();
  EXPECT_FALSE(terminal.echoOff);
}

TEST_F(TerminalScreenTest, JobControlAfterClosingLeavesTheTerminalAlone) {
  console.open();
  console.close();
  terminal.events.clear();
  sink.suspending();
  // Must not switch echo off or hide the cursor again: after closing, the terminal belongs to the
  // shell.
  sink.continued();
  sink.resized();
  EXPECT_TRUE(terminal.events.empty());
  EXPECT_FALSE(terminal.echoOff);
}

TEST(TerminalScreenWithoutColour, SendsNoColourOrBlinkButTheSameGlyphs) {
  ScreenRig<TerminalScreen> coloured(true);
  ScreenRig<TerminalScreen> plain(false);
  // Both rigs get the same run, so any difference in the output comes from the colour flag.
  for (ScreenRig<TerminalScreen>* rig : {&coloured, &plain}) {
    rig->console.open();
    rig->progress.showBanner("9999");
    rig->progress.showNotSetUp();  // blinking white
    rig->console.close();
  }
  VirtualTerminal colourShown(25, 80);
  VirtualTerminal plainShown(25, 80);
  colourShown.feed(coloured.terminal.output);
  plainShown.feed(plain.terminal.output);
  EXPECT_GT(colourShown.colourSequences, 0);
  // The plain run still sends attribute resets at opening and closing; the virtual terminal does
  // not count those as colour sequences.
  EXPECT_EQ(plainShown.colourSequences, 0);
  EXPECT_EQ(plain.terminal.output.find(";5m"), std::string::npos);
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(plainShown.rowText(row), colourShown.rowText(row)) << "row " << row;
  }
  EXPECT_EQ(plainShown.cursorRow, colourShown.cursorRow);
  EXPECT_EQ(plainShown.cursorColumn, colourShown.cursorColumn);
}

TEST(TranscriptScreenTest, PrintsRowsWithoutTrailingBlanksOrEmptyRows) {
  ScreenRig<TranscriptScreen> rig;
  auto& [terminal, sink, clock, breaks, console, progress] = rig;
  console.open();
  progress.showBanner("10");
  progress.showNotSetUp();
  EXPECT_EQ(terminal.output, "");  // nothing while the run lasts, not even the bell
  console.close();
  // The whole transcript goes out in a single send.
  EXPECT_TRUE(terminal.events.size() == 1);  // and no mode change
  const std::string rule = [] {
    std::string r;
    // The double rule glyph takes three bytes in UTF-8, so the rule is built glyph by glyph, not
    // as 78 characters.
    for (int i = 0; i < 78; ++i) r += "\xE2\x95\x90";
    return r;
  }();
  // The title starts in column 15 and the box line takes column 1, which leaves 13 blanks for
  // columns 2 to 14.
  std::string titleRow = std::string(13, ' ') + "Kembrix - The Orbisk Files Directory Lister - v" +
                         KEMBRIX_PROJECT_VERSION;
  // Pads up to the right box line. Counting bytes works because this part of the row is plain
  // ASCII.
  titleRow.resize(78, ' ');
  // Row 4 is empty but kept, since text follows it; rows 7 to 25 are left out. Level "10" is gone
  // from row 5 because the message covers columns 50 and 51.
  EXPECT_EQ(terminal.output, "\xE2\x95\x94" + rule +
                                 "\xE2\x95\x97\n"
                                 "\xE2\x95\x91" +
                                 titleRow +
                                 "\xE2\x95\x91\n"
                                 "\xE2\x95\x9A" +
                                 rule +
                                 "\xE2\x95\x9D\n"
                                 "\n"
                                 "                       ProPlease set up the program!\n"
                                 "                          Processing File Area\n");
}

}  // namespace

}  // namespace kembrix
