#include "platform/terminal.h"

#include <windows.h>

#include <cstdint>
#include <span>
#include <string>

#include "platform/windows/console_text.h"

namespace kembrix {

namespace {

bool consoleMode(HANDLE handle, DWORD& mode) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

}  // namespace

// Standard output and input as the console API sees them, and what taking
// them over changed. The cell console is the device itself.
struct StandardOutputTerminal::Device : CellConsole {
  Device();

  std::optional<TerminalSize> measureWindow() override;
  void drawCells(int row, int column, std::span<const ConsoleCell> cells) override;
  void scrollUp(int rows) override;
  void placeCursor(int row, int column) override;
  void takeOver() override;
  void handBack() override;
  std::uint8_t foundAttribute() override { return foundAttribute_; }
  void ring() override;

  void silenceEcho();
  void restoreModes();

  // The window's top-left cell in the screen buffer, and its last column.
  struct Origin {
    short left = 0;
    short top = 0;
    short right = 79;
  };
  struct Cursor {
    unsigned long size = 25;
    bool visible = true;
  };

  HANDLE output_;
  HANDLE input_;
  bool console_ = false;  // standard output is a console
  bool cells_ = false;    // ... whose cells can be drawn and read
  Origin origin_;
  std::uint8_t foundAttribute_ = 7;
  std::optional<Cursor> savedCursor_;             // set while the cursor is hidden by our doing
  std::optional<unsigned long> savedOutputMode_;  // set while processed output is on by our doing
  std::optional<unsigned long> savedInputMode_;   // set while echo is off by our doing
  std::string unfinished_;  // the start of a UTF-8 sequence that the next send completes
};

StandardOutputTerminal::Device::Device()
    : output_(::GetStdHandle(STD_OUTPUT_HANDLE)), input_(::GetStdHandle(STD_INPUT_HANDLE)) {
  DWORD mode = 0;
  const bool readable = consoleMode(output_, mode);
  // A console buffer opened for writing only tells no mode, but still takes
  // text: an empty write tells it from a device such as NUL.
  DWORD put = 0;
  console_ = readable || (output_ != nullptr && output_ != INVALID_HANDLE_VALUE &&
                          ::GetFileType(output_) == FILE_TYPE_CHAR &&
                          ::WriteConsoleW(output_, L"", 0, &put, nullptr) != 0);
  if (!readable) return;
  // A handle that cannot tell its window or its cursor (a buffer opened for
  // writing only) cannot be drawn in place: it gets the transcript.
  CONSOLE_SCREEN_BUFFER_INFO info{};
  CONSOLE_CURSOR_INFO cursor{};
  cells_ = ::GetConsoleScreenBufferInfo(output_, &info) != 0 &&
           info.srWindow.Right >= info.srWindow.Left && info.srWindow.Bottom >= info.srWindow.Top &&
           ::GetConsoleCursorInfo(output_, &cursor) != 0;
  if (cells_) foundAttribute_ = static_cast<std::uint8_t>(info.wAttributes & 0xFF);
}

StandardOutputTerminal::StandardOutputTerminal() : device_(std::make_unique<Device>()) {}

StandardOutputTerminal::~StandardOutputTerminal() { device_->handBack(); }

bool StandardOutputTerminal::isTerminal() { return false; }

CellConsole* StandardOutputTerminal::cellConsole() {
  return device_->cells_ ? device_.get() : nullptr;
}

void StandardOutputTerminal::send(std::string_view bytes) {
  // Nobody is left to tell of a refusal: the rest is dropped.
  if (!writeUtf8(device_->output_, device_->console_, bytes, device_->unfinished_)) {
    device_->unfinished_.clear();
  }
}

void StandardOutputTerminal::discardPendingInput() {
  DWORD mode = 0;
  if (consoleMode(device_->input_, mode)) ::FlushConsoleInputBuffer(device_->input_);
}

std::optional<TerminalSize> StandardOutputTerminal::size() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(device_->output_, &info) == 0) return std::nullopt;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  if (rows <= 0 || columns <= 0) return std::nullopt;
  return TerminalSize{rows, columns};
}

void StandardOutputTerminal::silenceEcho() { device_->silenceEcho(); }

void StandardOutputTerminal::restoreModes() { device_->restoreModes(); }

void StandardOutputTerminal::Device::silenceEcho() {
  DWORD found = 0;
  if (!consoleMode(input_, found) || (found & ENABLE_ECHO_INPUT) == 0) return;
  // Line input stays: keys typed meanwhile wait for the shell.
  if (::SetConsoleMode(input_, found & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0) {
    savedInputMode_ = found;
  }
}

void StandardOutputTerminal::Device::restoreModes() {
  if (!savedInputMode_) return;
  ::SetConsoleMode(input_, *savedInputMode_);
  savedInputMode_.reset();
}

std::optional<TerminalSize> StandardOutputTerminal::Device::measureWindow() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(output_, &info) == 0) return std::nullopt;
  origin_ = Origin{info.srWindow.Left, info.srWindow.Top, info.srWindow.Right};
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  if (rows <= 0 || columns <= 0) return std::nullopt;
  return TerminalSize{rows, columns};
}

void StandardOutputTerminal::Device::drawCells(int row, int column,
                                               std::span<const ConsoleCell> cells) {
  if (cells.empty()) return;
  CHAR_INFO buffer[256];
  const std::size_t count = cells.size() < 256 ? cells.size() : 256;
  for (std::size_t i = 0; i < count; ++i) {
    buffer[i].Char.UnicodeChar = consoleGlyph(cells[i].glyph);
    buffer[i].Attributes = cells[i].attribute;
  }
  const auto left = static_cast<SHORT>(origin_.left + column - 1);
  const auto top = static_cast<SHORT>(origin_.top + row - 1);
  SMALL_RECT region{left, top, static_cast<SHORT>(left + static_cast<SHORT>(count) - 1), top};
  ::WriteConsoleOutputW(output_, buffer, COORD{static_cast<SHORT>(count), 1}, COORD{0, 0}, &region);
}

void StandardOutputTerminal::Device::scrollUp(int rows) {
  if (rows <= 0) return;
  const auto bottom = static_cast<SHORT>(origin_.top + rows - 1);
  const SMALL_RECT clip{origin_.left, origin_.top, origin_.right, bottom};
  CHAR_INFO blank{};
  blank.Char.UnicodeChar = L' ';
  blank.Attributes = foundAttribute_;
  if (rows == 1) {
    // Nothing moves up: the one row only becomes blank.
    const COORD start{origin_.left, origin_.top};
    const int columns = origin_.right - origin_.left + 1;
    const auto width = static_cast<DWORD>(columns);
    DWORD done = 0;
    ::FillConsoleOutputCharacterW(output_, L' ', width, start, &done);
    ::FillConsoleOutputAttribute(output_, foundAttribute_, width, start, &done);
    return;
  }
  const SMALL_RECT moved{origin_.left, static_cast<SHORT>(origin_.top + 1), origin_.right, bottom};
  ::ScrollConsoleScreenBufferW(output_, &moved, &clip, COORD{origin_.left, origin_.top}, &blank);
}

void StandardOutputTerminal::Device::placeCursor(int row, int column) {
  ::SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(origin_.left + column - 1),
                                            static_cast<SHORT>(origin_.top + row - 1)});
}

void StandardOutputTerminal::Device::takeOver() {
  silenceEcho();
  DWORD mode = 0;
  // The bell sounds only where output is processed; without it BEL would
  // be a glyph.
  if (!savedOutputMode_ && consoleMode(output_, mode) && (mode & ENABLE_PROCESSED_OUTPUT) == 0 &&
      ::SetConsoleMode(output_, mode | ENABLE_PROCESSED_OUTPUT) != 0) {
    savedOutputMode_ = mode;
  }
  CONSOLE_CURSOR_INFO cursor{};
  if (savedCursor_ || ::GetConsoleCursorInfo(output_, &cursor) == 0) return;
  const Cursor found{cursor.dwSize, cursor.bVisible != 0};
  cursor.bVisible = FALSE;
  if (::SetConsoleCursorInfo(output_, &cursor) != 0) savedCursor_ = found;
}

void StandardOutputTerminal::Device::handBack() {
  if (savedCursor_) {
    const CONSOLE_CURSOR_INFO cursor{savedCursor_->size, savedCursor_->visible ? TRUE : FALSE};
    ::SetConsoleCursorInfo(output_, &cursor);
    savedCursor_.reset();
  }
  if (savedOutputMode_) {
    ::SetConsoleMode(output_, *savedOutputMode_);
    savedOutputMode_.reset();
  }
  restoreModes();
}

void StandardOutputTerminal::Device::ring() {
  DWORD put = 0;
  ::WriteConsoleW(output_, L"\a", 1, &put, nullptr);
}

}  // namespace kembrix
