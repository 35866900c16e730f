#include "console/terminal_screen.h"

#include "platform/cp437.h"

namespace {
// PC colour number (0-7) to the terminal's colour number: the orders differ.
constexpr int kTerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr char kHideCursor[] = "\x1b[?25l";
constexpr char kShowCursor[] = "\x1b[?25h";

std::string cursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}
}  // namespace

std::string TerminalScreen::attributeSequence(unsigned char attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const int foregroundCode = (foreground < 8 ? 30 : 90) + kTerminalColour[foreground % 8];
  std::string sgr = "\x1b[0;" + std::to_string(foregroundCode) + ";" +
                    std::to_string(40 + kTerminalColour[background]);
  if (attribute & 0x80) sgr += ";5";
  return sgr + "m";
}

void TerminalScreen::appendCells(std::string& out, const Screen& screen, int row, int column,
                                 int count) {
  out += cursorTo(row, column);
  for (int c = column; c < column + count; ++c) {
    const Cell& cell = screen.at(row, c);
    if (cell.attribute != lastAttribute_) {
      out += attributeSequence(cell.attribute);
      lastAttribute_ = cell.attribute;
    }
    appendGlyphUtf8(out, cell.code);
  }
}

void TerminalScreen::opened() {
  lastAttribute_ = -1;
  device_.send(kHideCursor);
}

void TerminalScreen::cellsChanged(const Screen& screen, int row, int column, int count) {
  std::string out;
  appendCells(out, screen, row, column, count);
  device_.send(out);
}

void TerminalScreen::screenChanged(const Screen& screen) {
  // Redrawing rows 1-25 keeps any scrolling inside them, whatever the
  // terminal's own size.
  std::string out;
  for (int row = 1; row <= Screen::kRows; ++row) appendCells(out, screen, row, 1, Screen::kColumns);
  device_.send(out);
}

void TerminalScreen::toneStarted() { device_.send("\a"); }

void TerminalScreen::closed(const Screen& screen) {
  device_.send("\x1b[0m" + cursorTo(screen.row, screen.column) + kShowCursor);
  lastAttribute_ = -1;
}

std::string TranscriptScreen::transcript(const Screen& screen) {
  std::string text;
  std::size_t keep = 0;  // length of the text up to the last row with a glyph
  for (int row = 1; row <= Screen::kRows; ++row) {
    int last = Screen::kColumns;
    while (last > 0 && cp437Glyph(screen.at(row, last).code) == U' ') --last;
    for (int c = 1; c <= last; ++c) appendGlyphUtf8(text, screen.at(row, c).code);
    text += '\n';
    if (last > 0) keep = text.size();
  }
  text.resize(keep);
  return text;
}

void TranscriptScreen::closed(const Screen& screen) { device_.send(transcript(screen)); }
