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

StandardOutputTerminal::StandardOutputTerminal()
    : output_(::GetStdHandle(STD_OUTPUT_HANDLE)), input_(::GetStdHandle(STD_INPUT_HANDLE)) {
  DWORD mode = 0;
  if (!consoleMode(output_, mode)) return;
  const DWORD wanted = mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  if (wanted != mode && ::SetConsoleMode(output_, wanted) == 0) return;
  if (wanted != mode) savedOutputMode_ = mode;
  isTerminal_ = true;
}

StandardOutputTerminal::~StandardOutputTerminal() {
  if (savedOutputMode_) ::SetConsoleMode(output_, *savedOutputMode_);
}

void StandardOutputTerminal::send(std::string_view bytes) {
  // Nobody is left to tell of a refusal: the rest is dropped.
  if (!writeUtf8(output_, isTerminal_, bytes, unfinished_)) unfinished_.clear();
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

}  // namespace kembrix
