#include "console/terminal_screen.h"

#include <algorithm>

#include "dos/cp437.h"

namespace kembrix {

namespace {
// PC colour number (0-7) to the terminal's colour number: the orders differ.
constexpr int kTerminalColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr char kHideCursor[] = "\x1b[?25l";
constexpr char kShowCursor[] = "\x1b[?25h";
constexpr char kResetAttributes[] = "\x1b[0m";

std::string cursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}
}  // namespace

TerminalScreen::TerminalScreen(TerminalDevice& device, bool colour)
    : device_(device), colour_(colour) {}

TerminalScreen::~TerminalScreen() {
  // The console closes the screen on every ending; this only covers an
  // owner that never did, and never throws.
  try {
    MutexLock lock(mutex_);
    if (open_) leave();
    open_ = false;
  } catch (...) {
  }
}

std::string TerminalScreen::attributeSequence(unsigned char attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const int foregroundCode = (foreground < 8 ? 30 : 90) + kTerminalColour[foreground % 8];
  std::string sgr = "\x1b[0;" + std::to_string(foregroundCode) + ";" +
                    std::to_string(40 + kTerminalColour[background]);
  if (attribute & 0x80) sgr += ";5";
  return sgr + "m";
}

void TerminalScreen::readSize() {
  const std::optional<TerminalSize> size = device_.size();
  // A terminal that cannot tell its size is taken to hold the whole screen.
  rows_ = size ? std::min(size->rows, Screen::kRows) : Screen::kRows;
  columns_ = size ? std::min(size->columns, Screen::kColumns) : Screen::kColumns;
}

void TerminalScreen::appendCells(std::string& out, int row, int column, int count) {
  // Cells past the terminal's edge are not drawn: the terminal would wrap or
  // scroll them over the cells that do fit.
  if (row > rows_ || column > columns_) return;
  const int last = std::min(column + count - 1, columns_);
  out += cursorTo(row, column);
  for (int c = column; c <= last; ++c) {
    const Cell& cell = shown_.at(row, c);
    if (colour_ && cell.attribute != lastAttribute_) {
      out += attributeSequence(cell.attribute);
      lastAttribute_ = cell.attribute;
    }
    appendGlyphUtf8(out, cell.code);
  }
}

std::string TerminalScreen::redrawAll() {
  // Rows 1-25 only, so any scrolling stays inside them, whatever the
  // terminal's own size.
  std::string out;
  for (int row = 1; row <= Screen::kRows; ++row) appendCells(out, row, 1, Screen::kColumns);
  return out;
}

std::string TerminalScreen::leavingSequence() const {
  const PromptStart prompt = promptStart(shown_, rows_);
  std::string out = kResetAttributes;
  if (prompt.scrollFirst) {
    // A line feed on the last row of a scrolling region of rows 1..rows_.
    out += "\x1b[1;" + std::to_string(rows_) + "r" + cursorTo(rows_, 1) + "\n\x1b[r";
  }
  return out + cursorTo(prompt.row, 1) + kShowCursor;
}

void TerminalScreen::leave() {
  device_.send(leavingSequence());
  device_.restoreModes();
  lastAttribute_ = -1;
}

void TerminalScreen::opened() {
  MutexLock lock(mutex_);
  shown_ = Screen{};
  open_ = true;
  lastAttribute_ = -1;
  readSize();
  device_.silenceEcho();
  device_.send(colour_ ? std::string(kHideCursor) : std::string(kResetAttributes) + kHideCursor);
}

void TerminalScreen::cellsChanged(const Screen& screen, int row, int column, int count) {
  MutexLock lock(mutex_);
  copyChangedCells(screen, row, column, count, shown_);
  std::string out;
  appendCells(out, row, column, count);
  if (!out.empty()) device_.send(out);
}

void TerminalScreen::screenChanged(const Screen& screen) {
  MutexLock lock(mutex_);
  shown_ = screen;
  device_.send(redrawAll());
}

void TerminalScreen::toneStarted() {
  MutexLock lock(mutex_);
  device_.send("\a");
}

void TerminalScreen::closed(const Screen& screen) {
  MutexLock lock(mutex_);
  shown_ = screen;
  if (open_) leave();
  open_ = false;
}

void TerminalScreen::suspending() {
  MutexLock lock(mutex_);
  if (open_) leave();
}

void TerminalScreen::continued() {
  MutexLock lock(mutex_);
  if (!open_) return;
  device_.silenceEcho();
  readSize();
  device_.send(kHideCursor + redrawAll());
}

void TerminalScreen::resized() {
  MutexLock lock(mutex_);
  if (!open_) return;
  readSize();
  device_.send(redrawAll());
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

}  // namespace kembrix
