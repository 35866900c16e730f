/*
 * Drives the console with a fake clock, a fake break source and a sink that counts tones, and
 * checks what it leaves behind: cells, cursor, attribute, sleeps and errors. The write, colour and
 * prompt rules run from tables, one test for each entry. The timing tests compare clock readings
 * taken before and after a call, while the tick functions, being static, are tested without a
 * console.
 */
#include "console/text_console.h"

#include <gtest/gtest.h>

#include <array>

#include "console/terminal_screen.h"
#include "dos/errors.h"
#include "testing/bbs_tree.h"
#include "testing/fakes.h"

namespace kembrix {

namespace {

class TextConsoleTest : public ::testing::Test {
 protected:
  TextConsoleTest() { console.open(); }
  const Screen& screen() { return console.screen(); }
  void expectCursor(int row, int column, bool pending, const std::string& label) {
    EXPECT_EQ(screen().row, row) << label;
    EXPECT_EQ(screen().column, column) << label;
    EXPECT_EQ(screen().pendingWrap, pending) << label;
  }
  NoScreen sink;
  FakeClock clock;
  FakeBreaks breaks;
  // Declared last, so destroyed first: its destructor still uses the sink and the clock.
  TextConsole console{sink, clock, breaks};
};

struct WriteCase {
  // Also the test's name, so it must be unique in the table and hold only letters, digits and
  // underscores.
  const char* label;
  int row, column;  // where the write starts
  std::size_t length;
  int endRow, endColumn;
  bool pending;
  int firstRow, firstColumn;  // where the first character landed
};

class ConsoleWrite : public TextConsoleTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ConsoleWrite, FitRuleWrapAndDeferredScroll) {
  const WriteCase& c = GetParam();
  console.moveTo(c.row, c.column);
  console.write(std::string(c.length, 'x'));
  expectCursor(c.endRow, c.endColumn, c.pending, c.label);
  EXPECT_EQ(screen().at(c.firstRow, c.firstColumn).code, 'x') << c.label;
}

// Ten characters at column 75 would reach 84, so they start on the next row instead. A hundred fit
// no row: from column 50, 31 fill row 3 and 69 go on in row 4, leaving the cursor at column 70. On
// row 25 the first 80 scroll up to row 24 and the other 20 end before column 21.
INSTANTIATE_TEST_SUITE_P(
    Table, ConsoleWrite,
    ::testing::Values(WriteCase{"fits", 1, 1, 10, 1, 11, false, 1, 1},
                      WriteCase{"endsInColumn80", 3, 71, 10, 4, 1, false, 3, 71},
                      WriteCase{"doesNotFitMovesToNextRow", 3, 75, 10, 4, 11, false, 4, 1},
                      WriteCase{"longerThanARowWraps", 3, 50, 100, 4, 70, false, 3, 50},
                      WriteCase{"exactly80FromColumn1", 3, 1, 80, 4, 1, false, 3, 1},
                      WriteCase{"row25EndsPending", 25, 71, 10, 25, 80, true, 25, 71},
                      WriteCase{"row25DoesNotFitScrolls", 25, 75, 10, 25, 11, false, 25, 1},
                      WriteCase{"row25LongTextScrollsAsItGoes", 25, 1, 100, 25, 21, false, 24, 1}),
    [](const auto& param) { return std::string(param.param.label); });

// Both back ends end the run's screen by this rule, whatever they draw with.
struct PromptCase {
  const char* label;
  int row, column;   // the model's cursor
  // At most 80 characters, since the test copies it into the row without a bound check.
  const char* text;  // what the cursor's row holds from column 1
  int rowsShown;
  int promptRow;
  bool scrollFirst;
};

class PromptStartRule : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PromptStartRule, ThePromptNeverRunsOnNorOverwrites) {
  const PromptCase& c = GetParam();
  Screen shown;
  for (std::size_t i = 0; c.text[i] != '\0'; ++i) {
    shown.cells[static_cast<std::size_t>(c.row - 1)][i].code =
        static_cast<unsigned char>(c.text[i]);
  }
  shown.row = c.row;
  shown.column = c.column;
  const PromptStart prompt = promptStart(shown, c.rowsShown);
  EXPECT_EQ(prompt.row, c.promptRow) << c.label;
  EXPECT_EQ(prompt.scrollFirst, c.scrollFirst) << c.label;
}

// With 20 rows shown, a cursor on row 22 lies below them, so even an empty row there scrolls first
// and gives row 20. Past column 1 the prompt moves on whatever the row holds.
INSTANTIATE_TEST_SUITE_P(
    Table, PromptStartRule,
    ::testing::Values(
        PromptCase{"emptyRowAtColumn1StaysPut", 8, 1, "", 25, 8, false},
        PromptCase{"blanksCountAsEmpty", 8, 1, "    ", 25, 8, false},
        PromptCase{"textAtTheCursorTakesTheNextRow", 8, 1, "Processing", 25, 9, false},
        PromptCase{"afterTextTakesTheNextRow", 7, 25, "Error 76 at pgm-ctr: 310", 25, 8, false},
        PromptCase{"lastRowScrollsFirst", 25, 12, "Done.", 25, 25, true},
        PromptCase{"emptyLastRowStaysPut", 25, 1, "", 25, 25, false},
        PromptCase{"belowASmallWindowScrollsItsRows", 22, 1, "", 20, 20, true},
        PromptCase{"onTheLastRowOfASmallWindow", 20, 3, "ab", 20, 20, true}),
    [](const auto& param) { return std::string(param.param.label); });

TEST_F(TextConsoleTest, PendingWrapScrollsAtTheNextWriteUnlessMovedAway) {
  console.moveTo(25, 80);
  console.write("a");
  expectCursor(25, 80, true, "pending");
  EXPECT_EQ(screen().at(25, 80).code, 'a');
  console.write("");  // an empty write scrolls nothing
  EXPECT_EQ(screen().at(25, 80).code, 'a');
  // Performs the owed scroll first, which takes the a up to row 24, then writes at column 1 of row
  // 25.
  console.write("b");
  EXPECT_EQ(screen().at(24, 80).code, 'a');
  EXPECT_EQ(screen().at(25, 1).code, 'b');

  console.moveTo(25, 80);
  console.write("c");
  console.moveTo(10, 1);  // cancels the scroll
  console.write("d");
  EXPECT_EQ(screen().at(25, 80).code, 'c');
}

// Filling row 3 already put the cursor on row 4, so endLine goes on to row 5. On row 25 the owed
// scroll and the line's own both run, taking the z to row 23.
TEST_F(TextConsoleTest, EndLineAfterAWriteThatFilledTheRowSkipsARow) {
  console.moveTo(3, 71);
  console.write(std::string(10, 'x'));
  console.endLine();
  expectCursor(5, 1, false, "row 3");
  console.moveTo(25, 80);
  console.write("z");
  console.endLine();  // scrolls twice
  EXPECT_EQ(screen().at(23, 80).code, 'z');
  expectCursor(25, 1, false, "row 25");
}

TEST_F(TextConsoleTest, ScrollFillsWithTheCurrentAttribute) {
  console.setColours(14, 1);
  console.moveTo(25, 1);
  console.write("q");
  console.endLine();
  EXPECT_EQ(screen().at(24, 1).code, 'q');
  EXPECT_EQ(screen().at(25, 1), (Cell{' ', 0x1E}));
  EXPECT_EQ(screen().at(25, 80), (Cell{' ', 0x1E}));
}

struct ColourCase {
  int foreground, background;
  unsigned char attribute;
};

class ConsoleColours : public TextConsoleTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(ConsoleColours, ArithmeticOfForegroundBlinkAndBackground) {
  console.setColours(GetParam().foreground, GetParam().background);
  EXPECT_EQ(screen().attribute, GetParam().attribute)
      << GetParam().foreground << " on " << GetParam().background;
}

// Foregrounds from 16 add the blink bit 0x80, and backgrounds count modulo 8: 20 on 12 is 0x80 +
// 0x04 + 0x40, or 0xC4.
INSTANTIATE_TEST_SUITE_P(Table, ConsoleColours,
                         ::testing::Values(ColourCase{7, 0, 0x07}, ColourCase{11, 0, 0x0B},
                                           ColourCase{31, 0, 0x8F}, ColourCase{16, 0, 0x80},
                                           ColourCase{15, 7, 0x7F}, ColourCase{14, 9, 0x1E},
                                           ColourCase{0, 15, 0x70}, ColourCase{20, 12, 0xC4}));

TEST_F(TextConsoleTest, SetForegroundKeepsTheBackgroundAndSetsBlink) {
  console.setColours(7, 3);
  console.setForeground(31);
  EXPECT_EQ(screen().attribute, 0xBF);
  // A foreground below 16 must also clear the blink that 31 set.
  console.setForeground(2);
  EXPECT_EQ(screen().attribute, 0x32);
}

TEST_F(TextConsoleTest, RefusedArgumentsAreError5) {
  // Gives 0 when nothing was thrown, so 0 means an accepted call; exceptions of other types pass
  // through and fail the test.
  auto errorOf = [&](const std::function<void()>& action) {
    try {
      action();
    } catch (const RunFailure& failure) {
      return failure.errorNumber();
    }
    return 0;
  };
  EXPECT_EQ(errorOf([&] { console.setForeground(32); }), 5);
  EXPECT_EQ(errorOf([&] { console.setColours(32, 0); }), 5);
  EXPECT_EQ(errorOf([&] { console.setColours(3, 16); }), 5);
  EXPECT_EQ(screen().attribute & 0x0F, 3);  // the foreground was set before the refusal
  EXPECT_EQ(errorOf([&] { console.moveTo(0, 1); }), 5);
  EXPECT_EQ(errorOf([&] { console.moveTo(26, 1); }), 5);
  EXPECT_EQ(errorOf([&] { console.moveTo(1, 81); }), 5);
  EXPECT_EQ(errorOf([&] { console.pause(-0.1); }), 5);
  EXPECT_EQ(errorOf([&] { console.pause(86400.5); }), 5);
  EXPECT_EQ(errorOf([&] { console.moveTo(25, 80); }), 0);
}

TEST_F(TextConsoleTest, ClearFillsWithCurrentAttributeAndHomesTheCursor) {
  // The write that follows leaves a wrap pending, which clear must cancel too.
  console.moveTo(25, 80);
  console.write("x");
  console.setColours(11, 0);
  console.clear();
  expectCursor(1, 1, false, "after clear");
  EXPECT_EQ(screen().at(25, 80), (Cell{' ', 11}));
}

TEST_F(TextConsoleTest, BreakRequestStopsTheNextWriteBeforeItDrawsAnything) {
  breaks.pressed = true;
  console.moveTo(1, 1);  // only write acts on it
  EXPECT_THROW(console.write("x"), BreakRequested);
  EXPECT_EQ(screen().at(1, 1).code, ' ');
  EXPECT_EQ(breaks.discards, 1);
  EXPECT_FALSE(breaks.pressed);
  console.write("y");
  EXPECT_EQ(screen().at(1, 1).code, 'y');
}

constexpr std::int64_t kTick = 54'925'494;  // one tick period, rounded up to a nanosecond

TEST_F(TextConsoleTest, BeepReturnsEightToNineTicksLaterAndTheToneHasEnded) {
  for (std::int64_t offset : std::array<std::int64_t, 4>{0, 1, kTick / 2, kTick - 1}) {
    clock.advance(offset);
    std::int64_t start = clock.now();
    int tones = sink.tones;
    console.beep();
    std::int64_t took = clock.now() - start;
    EXPECT_GE(took, 8 * kTick - 8) << "offset " << offset;
    EXPECT_LE(took, 9 * kTick) << "offset " << offset;
    EXPECT_EQ(sink.tones, tones + 1);
    // beep sleeps twice, until the tone's start and until its own return; this guards the index of
    // the first of them below.
    ASSERT_GE(clock.sleeps.size(), 2u);
    // The tone starts at a tick, within one period of the call.
    EXPECT_LE(clock.sleeps[clock.sleeps.size() - 2] - start, kTick) << "offset " << offset;
  }
  std::size_t sleepsBefore = clock.sleeps.size();
  // beep returns about 0.439 s after the start of a 0.247 s tone, so close has nothing left to
  // wait for.
  console.close();  // nothing is still playing
  EXPECT_EQ(clock.sleeps.size(), sleepsBefore);
}

TEST_F(TextConsoleTest, PauseWaitsTheRoundedTicksAndABreakDoesNotShortenIt) {
  // Moves the clock off a tick, so the first period of the pause is cut short.
  clock.advance(12345);
  std::int64_t start = clock.now();
  // Presses the break key while the pause sleeps; pause itself never asks the break source.
  clock.onSleep = [&](std::int64_t) { breaks.pressed = true; };
  console.pause(3);
  std::int64_t took = clock.now() - start;
  EXPECT_GT(took, 54 * kTick - 54);  // 55 ticks: 2.97 s to 3.02 s
  EXPECT_LE(took, 55 * kTick);
  EXPECT_GT(took, 2'966'000'000);
  EXPECT_LT(took, 3'021'000'000);
  EXPECT_TRUE(breaks.pressed);  // left for the next write
  start = clock.now();
  console.pause(0);
  EXPECT_EQ(clock.now(), start);
}

TEST(ConsoleTicks, TickTimesFollowTheTimerRate) {
  EXPECT_EQ(TextConsole::tickTime(0), 0);
  // 1193182 ticks take exactly 65536 seconds, so nothing is rounded here.
  EXPECT_EQ(TextConsole::tickTime(1193182), 65536LL * 1'000'000'000);
  std::int64_t t = TextConsole::tickTime(1000);
  // Strictly after: at a tick's own time the answer is the following tick.
  EXPECT_EQ(TextConsole::nextTickAfter(t), 1001);
  EXPECT_EQ(TextConsole::nextTickAfter(t - 1), 1000);
}

// Exact over the clock's whole range, where tick * 65536 * 10^9 passes 64
// bits (from tick 140738 on, about two hours).
TEST(ConsoleTicks, TickTimesStayExactPastSixtyFourBitProducts) {
  struct TickCase {
    std::int64_t tick;
    std::int64_t time;
  };
  // The product is rounded up once, not per tick: 18 ticks give 988,657,221 and not 18 times
  // 54,925,402. The last time lies less than two ticks short of the largest 64-bit signed value,
  // so the time of the tick after it still fits.
  for (TickCase c : std::array<TickCase, 6>{{{1, 54'925'402},
                                             {18, 988'657'221},
                                             {140'737, 7'730'036'182'243},
                                             {140'738, 7'730'091'107'644},
                                             {1'000'000'000, 54'925'401'154'224'587},
                                             {167'925'437'829, 9'223'372'036'756'625'561}}}) {
    EXPECT_EQ(TextConsole::tickTime(c.tick), c.time) << "tick " << c.tick;
    EXPECT_EQ(TextConsole::nextTickAfter(c.time - 1), c.tick) << "tick " << c.tick;
    EXPECT_EQ(TextConsole::nextTickAfter(c.time), c.tick + 1) << "tick " << c.tick;
  }
  // 10^9 seconds hold 18,206,512,451.17 ticks, so the next whole one ends in 452.
  EXPECT_EQ(TextConsole::nextTickAfter(1'000'000'000'000'000'000), 18'206'512'452);
}

}  // namespace

}  // namespace kembrix
