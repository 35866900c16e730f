#include "platform/windows/terminal.h"

#include <windows.h>

#include "platform/windows/windows_names.h"

namespace kembrix {

namespace {

bool consoleMode(HANDLE handle, DWORD& mode) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// How many bytes at the end of `bytes` begin a UTF-8 sequence that is not
// complete yet.
std::size_t incompleteTail(std::string_view bytes) {
  const std::size_t size = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(bytes[size - back]);
    if ((byte & 0xC0U) == 0x80U) continue;  // a continuation byte: look further back
    std::size_t length = 1;
    if ((byte & 0xE0U) == 0xC0U) length = 2;
    if ((byte & 0xF0U) == 0xE0U) length = 3;
    if ((byte & 0xF8U) == 0xF0U) length = 4;
    return length > back ? back : 0;
  }
  return 0;
}

bool writeBytes(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD put = 0;
    const auto chunk = static_cast<DWORD>(bytes.size() < (1U << 20) ? bytes.size() : (1U << 20));
    if (::WriteFile(handle, bytes.data(), chunk, &put, nullptr) == 0 || put == 0) return false;
    bytes.remove_prefix(put);
  }
  return true;
}

bool writeWide(HANDLE handle, std::wstring_view text) {
  while (!text.empty()) {
    DWORD put = 0;
    const auto chunk = static_cast<DWORD>(text.size() < 8192 ? text.size() : 8192);
    if (::WriteConsoleW(handle, text.data(), chunk, &put, nullptr) == 0 || put == 0) return false;
    text.remove_prefix(put);
  }
  return true;
}

}  // namespace

bool writeUtf8(void* handle, bool console, std::string_view bytes, std::string& unfinished) {
  if (!console) return writeBytes(handle, bytes);
  std::string text = unfinished;
  text.append(bytes);
  const std::size_t tail = incompleteTail(text);
  unfinished = text.substr(text.size() - tail);
  text.resize(text.size() - tail);
  return writeWide(handle, wideText(text));
}

wchar_t consoleGlyph(char32_t glyph) {
  return glyph < 0xD800 || (glyph >= 0xE000 && glyph <= 0xFFFF) ? static_cast<wchar_t>(glyph)
                                                                : L'\uFFFD';
}

StandardOutputTerminal::StandardOutputTerminal()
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

StandardOutputTerminal::~StandardOutputTerminal() { handBack(); }

void StandardOutputTerminal::send(std::string_view bytes) {
  // Nobody is left to tell of a refusal: the rest is dropped.
  if (!writeUtf8(output_, console_, bytes, unfinished_)) unfinished_.clear();
}

void StandardOutputTerminal::discardPendingInput() {
  DWORD mode = 0;
  if (consoleMode(input_, mode)) ::FlushConsoleInputBuffer(input_);
}

std::optional<TerminalSize> StandardOutputTerminal::size() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(output_, &info) == 0) return std::nullopt;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  if (rows <= 0 || columns <= 0) return std::nullopt;
  return TerminalSize{rows, columns};
}

void StandardOutputTerminal::silenceEcho() {
  DWORD found = 0;
  if (!consoleMode(input_, found) || (found & ENABLE_ECHO_INPUT) == 0) return;
  // Line input stays: keys typed meanwhile wait for the shell.
  if (::SetConsoleMode(input_, found & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0) {
    savedInputMode_ = found;
  }
}

void StandardOutputTerminal::restoreModes() {
  if (!savedInputMode_) return;
  ::SetConsoleMode(input_, *savedInputMode_);
  savedInputMode_.reset();
}

std::optional<TerminalSize> StandardOutputTerminal::measureWindow() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(output_, &info) == 0) return std::nullopt;
  origin_ = Origin{info.srWindow.Left, info.srWindow.Top, info.srWindow.Right};
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  if (rows <= 0 || columns <= 0) return std::nullopt;
  return TerminalSize{rows, columns};
}

void StandardOutputTerminal::drawCells(int row, int column, std::span<const ConsoleCell> cells) {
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

void StandardOutputTerminal::scrollUp(int rows) {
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

void StandardOutputTerminal::placeCursor(int row, int column) {
  ::SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(origin_.left + column - 1),
                                            static_cast<SHORT>(origin_.top + row - 1)});
}

void StandardOutputTerminal::takeOver() {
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

void StandardOutputTerminal::handBack() {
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

void StandardOutputTerminal::ring() {
  DWORD put = 0;
  ::WriteConsoleW(output_, L"\a", 1, &put, nullptr);
}

}  // namespace kembrix
