#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace kembrix {

// One character cell of the PC text screen: a code page 437 code and its
// attribute (bits 0-3 foreground, 4-6 background, 7 blink).
struct Cell {
  unsigned char code = ' ';
  unsigned char attribute = 7;
  bool operator==(const Cell&) const = default;
};

// The 25 x 80 screen as the console holds it: the truth about what the
// screen shows. Rows and columns are 1-based in the console's operations and
// 0-based here.
struct Screen {
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  std::array<std::array<Cell, kColumns>, kRows> cells{};
  int row = 1;     // cursor, 1-based
  int column = 1;  // cursor, 1-based
  unsigned char attribute = 7;
  bool pendingWrap = false;

  const Cell& at(int r, int c) const {
    return cells[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
  }
};

// Copies cells row, column .. column + count - 1 (1-based) and the cursor of
// `model` into `copy`: what a back end that keeps its own copy of the screen
// (to redraw it from another thread) takes from a cellsChanged call.
void copyChangedCells(const Screen& model, int row, int column, int count, Screen& copy);

// Where the shell's prompt starts once a back end that shows the first
// `rowsShown` rows (1 to 25) of `shown` lets the screen go, so that it never
// runs on after the run's last text nor overwrites it: the cursor's own place
// when that is column 1 of a row free of text from there on, else column 1 of
// the next row; from the last shown row on, rows 1..rowsShown scroll up by
// one first and the prompt takes the last of them.
struct PromptStart {
  int row = 1;  // 1-based, within the rows shown; the column is 1
  bool scrollFirst = false;
};
PromptStart promptStart(const Screen& shown, int rowsShown);

// Shows the screen model somewhere: a terminal, a transcript, or nowhere.
class ScreenSink {
 public:
  virtual ~ScreenSink() = default;
  virtual void opened() = 0;
  // Cells row, column .. column + count - 1 (1-based) changed.
  virtual void cellsChanged(const Screen& screen, int row, int column, int count) = 0;
  // Every cell may have changed (clear, scroll).
  virtual void screenChanged(const Screen& screen) = 0;
  virtual void toneStarted() = 0;
  virtual void closed(const Screen& screen) = 0;
};

// Where the console learns of the break key.
class BreakSource {
 public:
  virtual ~BreakSource() = default;
  // Tests and clears the break request in one step.
  virtual bool takeRequest() = 0;
  // Whether a request waits, leaving it in place; cheap enough to ask
  // between any two lines of a listing.
  virtual bool pending() = 0;
  // Drops key presses that wait to be read.
  virtual void discardWaitingKeys() = 0;
  // What the latest request came from, in words ("SIGINT (Ctrl+C)").
  virtual std::string whatStopped() { return "the break key"; }
};

// The text console of the run, with the PC screen's rules: wrap at column 80,
// the deferred scroll on row 25, the fit rule, the colour arithmetic, and the
// tone and pause timed on an 18.2065 Hz clock. Refused arguments throw
// RunFailure with error 5; a pending break request makes the next write throw
// BreakRequested. open() hides the cursor; close() lets a tone finish and
// shows the cursor again. The destructor closes a console left open, quietly
// and without throwing. The sink, the clock and the break source must
// outlive it.
class TextConsole {
 public:
  TextConsole(ScreenSink& sink, Clock& clock, BreakSource& breaks);
  ~TextConsole();
  TextConsole(const TextConsole&) = delete;
  TextConsole& operator=(const TextConsole&) = delete;

  void open();
  void close();

  void clear();
  void setColours(int foreground, int background);
  void setForeground(int foreground);
  void moveTo(int row, int column);
  void write(std::string_view text);
  void endLine();
  void beep();
  void pause(double seconds);
  // Acts on a break request that waits, as the next write would (throws
  // BreakRequested), without writing: for work that writes nothing to the
  // screen for a long time. Asks the break source only whether one waits,
  // so the moments at which writes look at it stay as they are.
  void actOnBreak();

  const Screen& screen() const { return screen_; }

  // Clock ticks: 1193182 / 65536 per second, counted from time 0. Both take
  // values from 0 on (the monotonic clock never reads below 0).
  static std::int64_t tickTime(std::int64_t tick);
  static std::int64_t nextTickAfter(std::int64_t time);

 private:
  void scroll();
  void flushRun(int row, int firstColumn, int lastColumn);
  // Ends the run silently when the break key was pressed.
  void takeBreak();

  ScreenSink& sink_;
  Clock& clock_;
  BreakSource& breaks_;
  Screen screen_;
  bool open_ = false;
  std::int64_t toneEndsAt_ = 0;
};

}  // namespace kembrix
