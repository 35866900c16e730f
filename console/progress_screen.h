#pragma once

#include <cstdint>
#include <string_view>

#include "console/text_console.h"
#include "dos/locations.h"

namespace kembrix {

// The four screen states of a run, drawn through the console: the banner,
// the number of the area being measured, the not-set-up message and the
// finish box. Holds no state of its own.
class ProgressScreen {
 public:
  explicit ProgressScreen(TextConsole& console) : console_(console) {}

  void showBanner(std::string_view levelText);
  void showAreaNumber(std::int64_t number);
  void showNotSetUp();
  void showFinish();
  // The error report line, below whatever the screen shows.
  void showError(int errorNumber, Location location);

 private:
  // A box of three rows across the screen, from `topRow` down.
  void drawBox(int topRow);
  void drawBoxEdge(int row, unsigned char leftCorner, unsigned char rightCorner);

  TextConsole& console_;
};

}  // namespace kembrix
