/*
 * Gathers cells into the current screen and passes it to the derived form when a new screen starts
 * or the file ends.
 */
#include "view/screen_pages.h"

#include <cstddef>

namespace kembrix {

void ScreenPages::newScreen() { handOnCurrentScreen(); }

void ScreenPages::put(int row, int column, const ShownCell& cell) {
  const auto index = static_cast<std::size_t>(row);
  // Rows are added only when written to, so an untouched screen has none and is skipped.
  if (current_.rows.size() <= index) current_.rows.resize(index + 1);
  current_.rows[index][static_cast<std::size_t>(column)] = cell;
}

void ScreenPages::finish() {
  handOnCurrentScreen();
  showEnd(screensShown_);
}

void ScreenPages::handOnCurrentScreen() {
  if (current_.rows.empty()) return;
  showScreen(current_);
  ++screensShown_;
  current_.rows.clear();
}

}  // namespace kembrix
