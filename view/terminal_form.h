#pragma once

#include <string>

#include "platform/viewer_host.h"
#include "view/buffered_output.h"
#include "view/caller_screen.h"

namespace kembrix {

// The caller's screen on the terminal the viewer runs in, drawn as the file
// is read: colours as the terminal's 8 normal and 8 bright colours (an
// explicit black background), blink as its blink, glyphs as UTF-8, "@CLS@"
// as a cleared screen, and each pause a "More?" prompt that waits for the
// keyboard: Enter goes on, q (or Ctrl+C) stops. Rows are reached with line
// ends and cells with relative moves, so the terminal scrolls as a caller's
// does. Without colours (NO_COLOR) no colour or blink sequence is sent;
// glyphs, positions and pauses stay. Without a keyboard nothing pauses.
//
// At `finish` the attributes are reset and the cursor is left at the start
// of a fresh row, for the shell's prompt.
class TerminalForm : public CallerScreenSink {
 public:
  TerminalForm(BufferedOutput& out, PauseKeyboard* keyboard, bool colours)
      : out_(out), keyboard_(keyboard), colours_(colours) {}

  void newScreen() override;
  void put(int row, int column, const ShownCell& cell) override;
  bool pause(int row, int column) override;
  void finish() override;

 private:
  void moveTo(int row, int column);
  void resetAttributes();
  void selectAttributes(const ShownCell& cell);
  bool waitForAnswer();

  BufferedOutput& out_;
  PauseKeyboard* keyboard_;
  bool colours_;
  int row_ = 0;
  int column_ = 0;
  // The attributes the terminal has now: -1 for its defaults.
  int shownAttribute_ = -1;
  bool shownMarked_ = false;
};

// The SGR sequence that shows a PC attribute: "\x1b[0;FG;BG[;5][;7]m".
std::string attributeSequence(unsigned char attribute, bool marked);

}  // namespace kembrix
