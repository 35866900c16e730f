#pragma once

#include <string>

#include "console/text_console.h"
#include "platform/job_control_listener.h"
#include "platform/mutex.h"
#include "platform/terminal_device.h"

namespace kembrix {

// Shows the console on a terminal as it changes: every run of cells is placed
// with an absolute cursor move, colours as SGR sequences (the PC palette on
// the terminal's 8 normal and 8 bright colours; none at all without colour),
// glyphs as UTF-8, the tone as BEL.
//
// While the console is open the cursor is hidden and echo is off (line mode
// kept). Only the cells that fit the terminal are drawn, each row unwrapped,
// nothing scrolled; the size is read at opening and on a resize, which
// redraws the screen. Closing resets the attributes, shows the cursor and
// leaves it on a fresh row for the shell's prompt: the cursor's own place when
// that is column 1 of a row free of text from there on, else the start of
// the next row (on the last shown row, rows 1-25 scroll up by one). The model
// is never changed.
//
// Job control: suspending() leaves the terminal as closing does, continued()
// takes it again (echo off, cursor hidden) and redraws everything from a copy
// of the model kept here. Those calls come from another thread, so every
// call holds one mutex around its output; the copy is what lets a redraw
// happen without touching the console's own model.
class TerminalScreen : public ScreenSink, public JobControlListener {
 public:
  TerminalScreen(TerminalDevice& device, bool colour);
  ~TerminalScreen() override;
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  void opened() override;
  void cellsChanged(const Screen& screen, int row, int column, int count) override;
  void screenChanged(const Screen& screen) override;
  void toneStarted() override;
  void closed(const Screen& screen) override;

  void suspending() override;
  void continued() override;
  void resized() override;

  // The SGR sequence that selects a PC attribute.
  static std::string attributeSequence(unsigned char attribute);

 private:
  void readSize() KEMBRIX_REQUIRES(mutex_);
  void appendCells(std::string& out, int row, int column, int count) KEMBRIX_REQUIRES(mutex_);
  std::string redrawAll() KEMBRIX_REQUIRES(mutex_);
  std::string leavingSequence() const KEMBRIX_REQUIRES(mutex_);
  void leave() KEMBRIX_REQUIRES(mutex_);

  TerminalDevice& device_;
  const bool colour_;
  Mutex mutex_;
  // The model as last reported.
  Screen shown_ KEMBRIX_GUARDED_BY(mutex_);
  // Between opened() and closed().
  bool open_ KEMBRIX_GUARDED_BY(mutex_) = false;
  // What the terminal was last told; -1 unknown.
  int lastAttribute_ KEMBRIX_GUARDED_BY(mutex_) = -1;
  // Rows and columns shown: min(25, terminal rows), min(80, terminal columns).
  int rows_ KEMBRIX_GUARDED_BY(mutex_) = Screen::kRows;
  int columns_ KEMBRIX_GUARDED_BY(mutex_) = Screen::kColumns;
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

}  // namespace kembrix
