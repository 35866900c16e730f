#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/terminal_device.h"

namespace kembrix {

// One character cell as a console that is drawn cell by cell holds it: a
// Unicode glyph and a PC text attribute (bits 0-3 foreground, 4-6
// background, 7 blink).
struct ConsoleCell {
  char32_t glyph = U' ';
  std::uint8_t attribute = 7;
};

// A console whose character cells the host draws directly (the Windows
// console API), rather than a terminal driven by sequences. Rows and columns
// are 1-based and count from the top-left cell of the window that the last
// measureWindow() found, so the same screen lands in the same place however
// far the console's buffer has scrolled. A call that the console refuses (a
// window closed meanwhile) is passed over: the screen has nobody to report to.
class CellConsole {
 public:
  virtual ~CellConsole() = default;
  // Reads where the visible window is and how large; later calls draw in it.
  // Nothing when it cannot be told.
  virtual std::optional<TerminalSize> measureWindow() = 0;
  // Draws `cells` from row, column on; the caller keeps them inside the window.
  virtual void drawCells(int row, int column, std::span<const ConsoleCell> cells) = 0;
  // Moves rows 2..rows up by one over the window's whole width; row `rows`
  // becomes blanks in foundAttribute().
  virtual void scrollUp(int rows) = 0;
  virtual void placeCursor(int row, int column) = 0;
  // Hides the cursor and turns echo off (line input kept), keeping what it
  // found for handBack. Taking over twice keeps the first state found.
  virtual void takeOver() = 0;
  // Puts back the cursor's shape and visibility and the modes takeOver found.
  virtual void handBack() = 0;
  // The text attribute the console had when taken over: the colours of the
  // shell's own text, used where no colour is wanted.
  virtual std::uint8_t foundAttribute() = 0;
  // The console's bell.
  virtual void ring() = 0;
};

}  // namespace kembrix
