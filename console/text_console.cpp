/*
 * Keeps the 25 by 80 screen in screen_ and reports changed cells to the sink, as a run within one
 * row or as the whole screen. A write passes the break check, the fit rule and any scroll still
 * owed, then stores its characters and sends finished runs. A scroll due after the last cell is
 * held in pendingWrap until a later write or endLine performs it, or moveTo or clear cancels it.
 * beep and pause wait on whole ticks, and toneEndsAt_ carries a tone's end over to close.
 */
#include "console/text_console.h"

#include <algorithm>
#include <cmath>

#include "dos/cp437.h"
#include "dos/errors.h"
#include "dos/wide_integer.h"

namespace kembrix {

namespace {
constexpr std::uint64_t kTimerHertz = 1193182;
constexpr std::uint64_t kTickDivisor = 65536;
constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;
// Exactly 1193180 / 65536; it only turns a pause's seconds into a count of ticks.
constexpr double kTicksPerSecond = 18.20648193359375;
constexpr int kBeepTicks = 8;
// 0.247 s, as nanoseconds: the tone's length.
constexpr std::int64_t kToneLength = 247'000'000;

void refuse(Location location) { throw RunFailure(error_number::kIllegalArgument, location); }

// Compares glyphs, not codes, so any code that cp437Glyph maps to a space counts as blank.
bool rowHoldsText(const Screen& screen, int row) {
  for (int c = 1; c <= Screen::kColumns; ++c) {
    if (cp437Glyph(screen.at(row, c).code) != U' ') return true;
  }
  return false;
}
}  // namespace

void copyChangedCells(const Screen& model, int row, int column, int count, Screen& copy) {
  const auto& from = model.cells[static_cast<std::size_t>(row - 1)];
  auto& to = copy.cells[static_cast<std::size_t>(row - 1)];
  std::copy_n(from.begin() + (column - 1), count, to.begin() + (column - 1));
  copy.row = model.row;
  copy.column = model.column;
  copy.pendingWrap = model.pendingWrap;
}

PromptStart promptStart(const Screen& shown, int rowsShown) {
  const int row = shown.row;
  if (shown.column == 1 && row <= rowsShown && !rowHoldsText(shown, row)) return {row, false};
  if (row < rowsShown) return {row + 1, false};
  // Only rows 1..rowsShown scroll, never rows below them.
  return {rowsShown, true};
}

TextConsole::TextConsole(ScreenSink& sink, Clock& clock, BreakSource& breaks)
    : sink_(sink), clock_(clock), breaks_(breaks) {}

TextConsole::~TextConsole() {
  // An owner that never closed the console: close it quietly. The final
  // screen may need memory; without it, the destructor still never throws.
  try {
    close();
  } catch (...) {
  }
}

void TextConsole::open() {
  screen_ = Screen{};
  open_ = true;
  sink_.opened();
}

void TextConsole::close() {
  if (!open_) return;
  // Cleared first, so that a close that throws below is not tried again by the destructor.
  open_ = false;
  if (clock_.now() < toneEndsAt_) clock_.sleepUntil(toneEndsAt_);
  sink_.closed(screen_);
}

std::int64_t TextConsole::tickTime(std::int64_t tick) {
  // tick * 65536 * 10^9 / 1193182 rounded up; exact up to the 64-bit result.
  const WideQuotient scaled = divideWide(
      multiplyWide(static_cast<std::uint64_t>(tick), kTickDivisor * kNanosecondsPerSecond),
      kTimerHertz);
  return static_cast<std::int64_t>(scaled.quotient + (scaled.remainder != 0 ? 1U : 0U));
}

// The division rounds down to a tick at or before time, and the loop then steps to the one
// strictly after it.
std::int64_t TextConsole::nextTickAfter(std::int64_t time) {
  const WideQuotient ticks = divideWide(multiplyWide(static_cast<std::uint64_t>(time), kTimerHertz),
                                        kTickDivisor * kNanosecondsPerSecond);
  auto tick = static_cast<std::int64_t>(ticks.quotient);
  while (tickTime(tick) <= time) ++tick;
  return tick;
}

void TextConsole::clear() {
  for (auto& row : screen_.cells) row.fill(Cell{' ', screen_.attribute});
  screen_.row = 1;
  screen_.column = 1;
  screen_.pendingWrap = false;
  sink_.screenChanged(screen_);
}

// Foregrounds 16 to 31 are 0 to 15 with blink. The mask 0x70 keeps the background and drops the
// old blink bit.
void TextConsole::setForeground(int foreground) {
  if (foreground < 0 || foreground > 31) refuse(Location::consoleSetForeground);
  auto background = static_cast<unsigned char>(screen_.attribute & 0x70);
  auto blink = static_cast<unsigned char>(foreground >= 16 ? 0x80 : 0);
  screen_.attribute = static_cast<unsigned char>(background | blink | (foreground % 16));
}

// The foreground takes effect before the background is checked, so a refused background leaves it
// changed. Backgrounds 8 to 15 fold onto 0 to 7.
void TextConsole::setColours(int foreground, int background) {
  if (foreground < 0 || foreground > 31) refuse(Location::consoleSetColours);
  setForeground(foreground);
  if (background < 0 || background > 15) refuse(Location::consoleSetColours);
  screen_.attribute =
      static_cast<unsigned char>((screen_.attribute & 0x8F) | ((background % 8) << 4));
}

void TextConsole::moveTo(int row, int column) {
  if (row < 1 || row > Screen::kRows || column < 1 || column > Screen::kColumns) {
    refuse(Location::consoleMoveTo);
  }
  screen_.row = row;
  screen_.column = column;
  screen_.pendingWrap = false;
}

void TextConsole::scroll() {
  // Goes from the top down, so each row is read before it is overwritten.
  for (std::size_t r = 0; r + 1 < Screen::kRows; ++r) screen_.cells[r] = screen_.cells[r + 1];
  screen_.cells[Screen::kRows - 1].fill(Cell{' ', screen_.attribute});
  sink_.screenChanged(screen_);
}

void TextConsole::flushRun(int row, int firstColumn, int lastColumn) {
  if (lastColumn >= firstColumn)
    sink_.cellsChanged(screen_, row, firstColumn, lastColumn - firstColumn + 1);
}

void TextConsole::actOnBreak() {
  if (breaks_.pending()) takeBreak();
}

void TextConsole::takeBreak() {
  if (breaks_.takeRequest()) {
    breaks_.discardWaitingKeys();
    throw BreakRequested(breaks_.whatStopped());
  }
}

void TextConsole::write(std::string_view text) {
  takeBreak();
  const auto n = static_cast<long>(text.size());
  // With a wrap pending, column 0 keeps the fit test from calling endLine, which would scroll once
  // more than needed. A text longer than a row is not moved; it wraps from where the cursor
  // stands.
  const long column = screen_.pendingWrap ? 0 : screen_.column;
  if (column + n - 1 > Screen::kColumns && n <= Screen::kColumns) endLine();
  // Comes after the break check and before the owed scroll, so empty text scrolls nothing.
  if (n == 0) return;
  if (screen_.pendingWrap) {
    scroll();
    screen_.row = Screen::kRows;
    screen_.column = 1;
    screen_.pendingWrap = false;
  }
  int runStart = screen_.column;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto& cell = screen_.cells[static_cast<std::size_t>(screen_.row - 1)]
                              [static_cast<std::size_t>(screen_.column - 1)];
    cell = Cell{static_cast<unsigned char>(text[i]), screen_.attribute};
    if (++screen_.column <= Screen::kColumns) continue;
    // Sent before any scroll, while the run is still in this row.
    flushRun(screen_.row, runStart, Screen::kColumns);
    const bool moreFollow = i + 1 < text.size();
    screen_.column = 1;
    if (screen_.row < Screen::kRows) {
      ++screen_.row;
    } else if (moreFollow) {
      scroll();
    } else {
      // Row 25 is full and nothing follows: the cursor waits on the last cell and the scroll is
      // deferred.
      screen_.column = Screen::kColumns;
      screen_.pendingWrap = true;
      return;
    }
    runStart = 1;
  }
  // When the text ended with a wrap, the column is 1 and this run is empty.
  flushRun(screen_.row, runStart, screen_.column - 1);
}

void TextConsole::endLine() {
  // The owed scroll comes first, and the line's own follows below, so a full row 25 moves up by
  // two.
  if (screen_.pendingWrap) {
    scroll();
    screen_.row = Screen::kRows;
    screen_.pendingWrap = false;
  }
  screen_.column = 1;
  if (screen_.row < Screen::kRows) {
    ++screen_.row;
  } else {
    scroll();
  }
}

void TextConsole::beep() {
  const std::int64_t startTick = nextTickAfter(clock_.now());
  // Starting on a tick makes the call last 8 to 9 ticks; the tone ends before the eighth, about
  // 0.439 s in.
  clock_.sleepUntil(tickTime(startTick));
  sink_.toneStarted();
  toneEndsAt_ = tickTime(startTick) + kToneLength;
  clock_.sleepUntil(tickTime(startTick + kBeepTicks));
}

void TextConsole::pause(double seconds) {
  // Written as a negation so that NaN is refused too.
  if (!(seconds >= 0 && seconds <= 86400)) refuse(Location::consolePause);
  const auto ticks = static_cast<std::int64_t>(std::llround(seconds * kTicksPerSecond));
  if (ticks == 0) return;
  const std::int64_t firstTick = nextTickAfter(clock_.now());
  // The first tick reached counts as one: pause(3) rounds 54.6 to 55 ticks and lasts between 54
  // and 55 periods.
  clock_.sleepUntil(tickTime(firstTick + ticks - 1));
}

}  // namespace kembrix
