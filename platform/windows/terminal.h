#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/cell_console.h"
#include "platform/terminal_device.h"

namespace kembrix {

// The process's standard output as the screen device on Windows.
//
// A console is drawn cell by cell through the console API (cellConsole()),
// never with terminal sequences: some consoles accept virtual-terminal mode
// and still print the sequences as text, and every console takes cells. It
// is never a terminal in the sequence sense (isTerminal() is false). A
// console that cannot show cells (its screen buffer cannot be read), a file
// or a pipe gets the plain transcript: UTF-8 turned into UTF-16 for a
// console, so the glyphs show whatever its code page, the bytes unchanged
// for anything else. Echo is the console input's echo, line input kept.
//
// takeOver() keeps the cursor's shape and visibility and the modes it finds;
// handBack() and the destructor put back what is still changed. The handles
// are the process's own, borrowed and never closed.
class StandardOutputTerminal : public TerminalDevice, public CellConsole {
 public:
  StandardOutputTerminal();
  ~StandardOutputTerminal() override;
  StandardOutputTerminal(const StandardOutputTerminal&) = delete;
  StandardOutputTerminal& operator=(const StandardOutputTerminal&) = delete;

  bool isTerminal() override { return false; }
  CellConsole* cellConsole() override { return cells_ ? this : nullptr; }
  void send(std::string_view bytes) override;
  void discardPendingInput() override;
  std::optional<TerminalSize> size() override;
  void silenceEcho() override;
  void restoreModes() override;

  std::optional<TerminalSize> measureWindow() override;
  void drawCells(int row, int column, std::span<const ConsoleCell> cells) override;
  void scrollUp(int rows) override;
  void placeCursor(int row, int column) override;
  void takeOver() override;
  void handBack() override;
  std::uint8_t foundAttribute() override { return foundAttribute_; }
  void ring() override;

 private:
  // The window's top-left cell in the screen buffer, and its last column.
  struct Origin {
    short left = 0;
    short top = 0;
    short right = 79;
  };

  void* output_;
  void* input_;
  bool console_ = false;  // standard output is a console
  bool cells_ = false;    // ... whose cells can be drawn and read
  Origin origin_;
  std::uint8_t foundAttribute_ = 7;
  struct Cursor {
    unsigned long size = 25;
    bool visible = true;
  };
  std::optional<Cursor> savedCursor_;             // set while the cursor is hidden by our doing
  std::optional<unsigned long> savedOutputMode_;  // set while processed output is on by our doing
  std::optional<unsigned long> savedInputMode_;   // set while echo is off by our doing
  std::string unfinished_;  // the start of a UTF-8 sequence that the next send completes
};

// Writes UTF-8 to a console as UTF-16, or the bytes unchanged to anything
// else. `unfinished` carries an incomplete sequence at the end of `bytes`
// over to the next call. False when the handle refused the bytes.
bool writeUtf8(void* handle, bool console, std::string_view bytes, std::string& unfinished);

// A Unicode glyph of the Basic Multilingual Plane as one UTF-16 unit; any
// other as U+FFFD, since a console cell holds one unit.
wchar_t consoleGlyph(char32_t glyph);

}  // namespace kembrix
