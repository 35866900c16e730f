#pragma once

#include <array>
#include <vector>

#include "view/caller_screen.h"

namespace kembrix {

// One whole screen: its rows down to the last one that holds a cell the
// file wrote. Unwritten cells are blanks in the start attribute.
struct ShownScreen {
  using Row = std::array<ShownCell, kCallerColumns>;
  std::vector<Row> rows;
};

// A CallerScreenSink that keeps the current screen and hands each finished one to
// `showScreen`, for the forms that show every screen in turn. Pauses go on
// by themselves. A screen the file never wrote a cell into (the empty one
// before a file's first "@CLS@") is not handed on. Only one screen is held
// at a time.
class ScreenPages : public CallerScreenSink {
 public:
  void newScreen() override;
  void put(int row, int column, const ShownCell& cell) override;
  bool pause(int /*row*/, int /*column*/) override { return true; }
  void finish() override;

 protected:
  virtual void showScreen(const ShownScreen& screen) = 0;
  // After the last screen; `screensShown` counts them.
  virtual void showEnd(int screensShown) = 0;

 private:
  void handOnCurrentScreen();

  ShownScreen current_;
  int screensShown_ = 0;
};

}  // namespace kembrix
