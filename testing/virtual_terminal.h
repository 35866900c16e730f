#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kembrix {

// Just enough of a terminal to replay what the terminal back end sends:
// absolute moves, SGR (noted), the scrolling region, cursor visibility, LF,
// BEL and UTF-8 glyphs with the usual autowrap. Counts every wrap and
// scroll, which the back end must never cause except where it ends the last
// line. A sequence it does not know is a failure of the running test.
// Owns its cells; rows and columns are 1-based, as the terminal's own.
class VirtualTerminal {
 public:
  VirtualTerminal(int rows, int columns);

  // Replays `bytes` as the terminal would show them.
  void feed(const std::string& bytes);

  // Row `row` as text, trailing blanks removed.
  std::string rowText(int row) const;
  // Puts ASCII text at the start of row `row`, as something else (a shell)
  // had written it there.
  void setRow(int row, const std::string& asciiText);

  int cursorRow = 1;
  int cursorColumn = 1;
  bool cursorVisible = true;
  int wraps = 0;
  int scrolls = 0;
  int colourSequences = 0;  // SGR other than a plain reset

 private:
  std::size_t control(const std::string& bytes, std::size_t i);
  void lineFeed();
  void put(const std::string& glyph);

  int rows_;
  int columns_;
  int bottom_;
  bool pendingWrap_ = false;
  std::vector<std::vector<std::string>> cells_;
};

}  // namespace kembrix
