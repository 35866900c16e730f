#pragma once

#include "console/text_console.h"
#include "platform/cell_console.h"
#include "platform/job_control_listener.h"
#include "platform/mutex.h"

namespace kembrix {

// Shows the console on a console drawn cell by cell (Windows): each change
// of the model is drawn as its cells with their attributes (blink shown
// steady, since such consoles cannot blink; the console's own colours for
// every cell without colour), glyphs as Unicode, the tone as the console's
// bell. Nothing is ever written as text, so a console that prints
// terminal sequences shows the same screen as one that interprets them.
//
// The manners are a terminal pane's: while the console is open the cursor
// is hidden and echo is off (line input kept). Only the cells that fit the
// window are drawn, each row unwrapped, nothing scrolled; the window is
// measured at opening and on a resize, which redraws the screen. Closing
// leaves the cursor on a fresh row for the shell's prompt (its own place
// when that is column 1 of a row free of text from there on, else the start
// of the next row; on the last shown row rows 1-25 scroll up by one) and
// puts back the cursor's shape and the modes found. Cells outside the 80 x
// 25 screen keep what the console showed before. The model is never
// changed.
//
// resized() and the other listener calls may come from another thread:
// every call holds one mutex, and a copy of the model kept here is what a
// redraw draws from.
class CellScreen : public ScreenSink, public JobControlListener {
 public:
  CellScreen(CellConsole& console, bool colour);
  ~CellScreen() override;
  CellScreen(const CellScreen&) = delete;
  CellScreen& operator=(const CellScreen&) = delete;

  void opened() override;
  void cellsChanged(const Screen& screen, int row, int column, int count) override;
  void screenChanged(const Screen& screen) override;
  void toneStarted() override;
  void closed(const Screen& screen) override;

  void suspending() override;
  void continued() override;
  void resized() override;

 private:
  void measure() KEMBRIX_REQUIRES(mutex_);
  void drawRun(int row, int column, int count) KEMBRIX_REQUIRES(mutex_);
  void drawAll() KEMBRIX_REQUIRES(mutex_);
  void leave() KEMBRIX_REQUIRES(mutex_);

  CellConsole& console_;
  const bool colour_;
  Mutex mutex_;
  // The model as last reported.
  Screen shown_ KEMBRIX_GUARDED_BY(mutex_);
  // Between opened() and closed().
  bool open_ KEMBRIX_GUARDED_BY(mutex_) = false;
  // Rows and columns shown: min(25, window rows), min(80, window columns).
  int rows_ KEMBRIX_GUARDED_BY(mutex_) = Screen::kRows;
  int columns_ KEMBRIX_GUARDED_BY(mutex_) = Screen::kColumns;
};

}  // namespace kembrix
