#include "console/cell_screen.h"

#include <algorithm>
#include <array>

#include "dos/cp437.h"

namespace kembrix {

namespace {

// Consoles drawn cell by cell cannot blink: their bit 7 is a bright
// background, which would turn a blinking message into one on grey.
constexpr std::uint8_t kSteady = 0x7F;

}  // namespace

CellScreen::CellScreen(CellConsole& console, bool colour) : console_(console), colour_(colour) {}

CellScreen::~CellScreen() {
  // The console closes the screen on every ending; this only covers an
  // owner that never did, and never throws.
  try {
    MutexLock lock(mutex_);
    if (open_) leave();
    open_ = false;
  } catch (...) {
  }
}

void CellScreen::measure() {
  const std::optional<TerminalSize> size = console_.measureWindow();
  // A window that cannot tell its size is taken to hold the whole screen.
  rows_ = size ? std::clamp(size->rows, 0, Screen::kRows) : Screen::kRows;
  columns_ = size ? std::clamp(size->columns, 0, Screen::kColumns) : Screen::kColumns;
}

void CellScreen::drawRun(int row, int column, int count) {
  // Cells past the window's edge are not drawn: the console would wrap them.
  if (row > rows_ || column > columns_) return;
  const int last = std::min(column + count - 1, columns_);
  std::array<ConsoleCell, Screen::kColumns> cells{};
  const std::uint8_t plain = colour_ ? 0 : console_.foundAttribute();
  for (int c = column; c <= last; ++c) {
    const Cell& cell = shown_.at(row, c);
    ConsoleCell& out = cells[static_cast<std::size_t>(c - column)];
    out.glyph = cp437Glyph(cell.code);
    out.attribute = colour_ ? static_cast<std::uint8_t>(cell.attribute & kSteady) : plain;
  }
  console_.drawCells(
      row, column,
      std::span<const ConsoleCell>(cells.data(), static_cast<std::size_t>(last - column + 1)));
}

void CellScreen::drawAll() {
  for (int row = 1; row <= Screen::kRows; ++row) drawRun(row, 1, Screen::kColumns);
}

void CellScreen::leave() {
  if (rows_ > 0) {
    const PromptStart prompt = promptStart(shown_, rows_);
    if (prompt.scrollFirst) console_.scrollUp(rows_);
    console_.placeCursor(prompt.row, 1);
  }
  console_.handBack();
}

void CellScreen::opened() {
  MutexLock lock(mutex_);
  shown_ = Screen{};
  open_ = true;
  measure();
  console_.takeOver();
}

void CellScreen::cellsChanged(const Screen& screen, int row, int column, int count) {
  MutexLock lock(mutex_);
  copyChangedCells(screen, row, column, count, shown_);
  drawRun(row, column, count);
}

void CellScreen::screenChanged(const Screen& screen) {
  MutexLock lock(mutex_);
  shown_ = screen;
  drawAll();
}

void CellScreen::toneStarted() {
  MutexLock lock(mutex_);
  console_.ring();
}

void CellScreen::closed(const Screen& screen) {
  MutexLock lock(mutex_);
  shown_ = screen;
  if (open_) leave();
  open_ = false;
}

void CellScreen::suspending() {
  MutexLock lock(mutex_);
  if (open_) leave();
}

void CellScreen::continued() {
  MutexLock lock(mutex_);
  if (!open_) return;
  measure();
  console_.takeOver();
  drawAll();
}

void CellScreen::resized() {
  MutexLock lock(mutex_);
  if (!open_) return;
  measure();
  drawAll();
}

}  // namespace kembrix
