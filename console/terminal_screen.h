#pragma once

#include <string>

#include "console/text_console.h"
#include "platform/terminal.h"

// Shows the console on a terminal as it changes: every run of cells is placed
// with an absolute cursor move, colours as SGR sequences (the PC palette on
// the terminal's 8 normal and 8 bright colours), glyphs as UTF-8, the tone as
// BEL. The cursor is hidden while the console is open; closing resets the
// colours, puts the cursor where the run left it and shows it again.
class TerminalScreen : public ScreenSink {
 public:
  explicit TerminalScreen(TerminalDevice& device) : device_(device) {}

  void opened() override;
  void cellsChanged(const Screen& screen, int row, int column, int count) override;
  void screenChanged(const Screen& screen) override;
  void toneStarted() override;
  void closed(const Screen& screen) override;

  // The SGR sequence that selects a PC attribute.
  static std::string attributeSequence(unsigned char attribute);

 private:
  void appendCells(std::string& out, const Screen& screen, int row, int column, int count);

  TerminalDevice& device_;
  int lastAttribute_ = -1;  // what the terminal was last told; -1 unknown
};

// For output that is not a terminal (cron, a pipe, a log): nothing while the
// run lasts, then the final screen as plain UTF-8 text, each row's trailing
// blanks removed and ended by LF, the trailing empty rows left out.
class TranscriptScreen : public ScreenSink {
 public:
  explicit TranscriptScreen(TerminalDevice& device) : device_(device) {}

  void opened() override {}
  void cellsChanged(const Screen&, int, int, int) override {}
  void screenChanged(const Screen&) override {}
  void toneStarted() override {}
  void closed(const Screen& screen) override;

  static std::string transcript(const Screen& screen);

 private:
  TerminalDevice& device_;
};

// A screen shown nowhere: the model alone (tests).
class NoScreen : public ScreenSink {
 public:
  void opened() override {}
  void cellsChanged(const Screen&, int, int, int) override {}
  void screenChanged(const Screen&) override {}
  void toneStarted() override { ++tones; }
  void closed(const Screen&) override {}
  int tones = 0;
};
