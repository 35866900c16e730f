/*
 * Replays a byte stream into a grid of one-glyph strings and counts the wraps and scrolls it
 * causes. feed splits the stream into escape sequences, line feeds, bells and glyphs. Glyphs move
 * the cursor through put, sequences through control, and both a line feed and a postponed wrap end
 * in lineFeed, the one place that scrolls. Cursor, scrolling region and pending wrap carry over
 * from one feed to the next, but a sequence or glyph does not, so each call needs whole ones.
 */
#include "testing/virtual_terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace kembrix {

VirtualTerminal::VirtualTerminal(int rows, int columns)
    : rows_(rows), columns_(columns), bottom_(rows), cells_(static_cast<std::size_t>(rows)) {
  for (auto& row : cells_) row.assign(static_cast<std::size_t>(columns), " ");
}

void VirtualTerminal::feed(const std::string& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0x1b) {
      i = control(bytes, i);
    } else if (byte == '\n') {
      lineFeed();
      cursorColumn = 1;
      pendingWrap_ = false;
      ++i;
    } else if (byte == '\a') {
      ++i;
    } else {
      // The lead byte tells the length in UTF-8: 0xE2 is below 0xF0, so E2 95 94 is cut out as
      // three bytes and fills one cell.
      const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
      put(bytes.substr(i, length));
      i += length;
    }
  }
}

std::string VirtualTerminal::rowText(int row) const {
  const auto& cells = cells_[static_cast<std::size_t>(row - 1)];
  std::size_t last = cells.size();
  while (last > 0 && cells[last - 1] == " ") --last;
  std::string text;
  for (std::size_t c = 0; c < last; ++c) text += cells[c];
  return text;
}

void VirtualTerminal::setRow(int row, const std::string& asciiText) {
  for (std::size_t c = 0; c < asciiText.size(); ++c) {
    cells_[static_cast<std::size_t>(row - 1)][c] = std::string(1, asciiText[c]);
  }
}

std::size_t VirtualTerminal::control(const std::string& bytes, std::size_t i) {
  std::size_t j = i + 2;  // after ESC [
  EXPECT_EQ(bytes[i + 1], '[') << "unexpected escape at " << i;
  bool privateMode = false;
  if (bytes[j] == '?') {
    privateMode = true;
    ++j;
  }
  // Starting from one zero makes an omitted number read as 0: "ESC [ H" gives {0}, "ESC [ 5;12H"
  // gives {5, 12}.
  std::vector<int> params{0};
  for (; std::isdigit(static_cast<unsigned char>(bytes[j])) || bytes[j] == ';'; ++j) {
    if (bytes[j] == ';') {
      params.push_back(0);
    } else {
      params.back() = params.back() * 10 + (bytes[j] - '0');
    }
  }
  const char final = bytes[j];
  if (privateMode && (final == 'l' || final == 'h') && params[0] == 25) {
    cursorVisible = final == 'h';
  } else if (final == 'H') {
    cursorRow = std::clamp(params[0] == 0 ? 1 : params[0], 1, rows_);
    cursorColumn = std::clamp(params.size() > 1 && params[1] > 0 ? params[1] : 1, 1, columns_);
    pendingWrap_ = false;
  } else if (final == 'm') {
    if (!(params.size() == 1 && params[0] == 0)) ++colourSequences;
  } else if (final == 'r') {
    const int top = params[0] == 0 ? 1 : params[0];
    EXPECT_EQ(top, 1);
    bottom_ = params.size() > 1 && params[1] > 0 ? std::min(params[1], rows_) : rows_;
    cursorRow = 1;
    cursorColumn = 1;
    pendingWrap_ = false;
  } else {
    ADD_FAILURE() << "unexpected sequence ending in " << final;
  }
  return j + 1;
}

void VirtualTerminal::lineFeed() {
  if (cursorRow == bottom_) {
    ++scrolls;
    // The rotation carries the top row to the bottom of the region, where it is blanked; rows
    // below bottom_ stay as they are.
    std::rotate(cells_.begin(), cells_.begin() + 1, cells_.begin() + bottom_);
    cells_[static_cast<std::size_t>(bottom_ - 1)].assign(static_cast<std::size_t>(columns_), " ");
  } else if (cursorRow < rows_) {
    ++cursorRow;
  }
}

void VirtualTerminal::put(const std::string& glyph) {
  // A glyph in the last column only sets the flag, so a full row followed by a cursor move or LF
  // counts no wrap.
  if (pendingWrap_) {
    ++wraps;
    lineFeed();
    cursorColumn = 1;
    pendingWrap_ = false;
  }
  cells_[static_cast<std::size_t>(cursorRow - 1)][static_cast<std::size_t>(cursorColumn - 1)] =
      glyph;
  if (cursorColumn == columns_) {
    pendingWrap_ = true;
  } else {
    ++cursorColumn;
  }
}

}  // namespace kembrix
