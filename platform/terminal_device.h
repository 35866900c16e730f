#pragma once

#include <optional>
#include <string_view>

namespace kembrix {

class CellConsole;

// A terminal's size in character cells.
struct [[nodiscard]] TerminalSize {
  int rows = 0;
  int columns = 0;
};

// The process's standard output as the screen device, and the modes of the
// terminal behind it.
//
// Mode changes and the input queue are touched only while the process is in
// the terminal's foreground process group (and with SIGTTOU held back during
// the call), so a run in a background job never stops itself. A terminal that
// refuses a change (not a terminal, ENOTTY, EIO on a hung-up line) is passed
// over: nothing is reported and nothing is left to undo.
class TerminalDevice {
 public:
  virtual ~TerminalDevice() = default;
  // True when standard output is a terminal that takes cursor sequences.
  virtual bool isTerminal() = 0;
  // Standard output as a console drawn cell by cell, where the host has one
  // and standard output is it (a Windows console); nothing where the screen
  // goes as sequences or as a plain transcript. Lives as long as the device.
  virtual CellConsole* cellConsole() { return nullptr; }
  // Sends bytes to standard output, waiting while a non-blocking output is
  // full. The screen has nobody to report a failure to, so a refusal (a
  // closed pipe, a hung-up terminal) drops the rest of the bytes.
  virtual void send(std::string_view bytes) = 0;
  // Discards key presses waiting on a terminal on standard input.
  virtual void discardPendingInput() = 0;
  // The terminal's size; nothing when it cannot be told.
  virtual std::optional<TerminalSize> size() = 0;
  // Turns echo off, line mode kept, and keeps the modes it found for
  // restoreModes. Does nothing when echo is already off.
  virtual void silenceEcho() = 0;
  // Puts back the modes silenceEcho found, if it changed them.
  virtual void restoreModes() = 0;
};

}  // namespace kembrix
