/*
 * Sends UTF-8 to a Windows handle, converting it only for a console. There incompleteTail measures
 * a sequence cut off at the end, writeUtf8 keeps it in the caller's string for the next call, and
 * writeWide sends the rest in pieces.
 */
#include "platform/windows/console_text.h"

#include <windows.h>

#include "platform/windows/windows_names.h"

namespace kembrix {

namespace {

// How many bytes at the end of `bytes` begin a UTF-8 sequence that is not
// complete yet.
std::size_t incompleteTail(std::string_view bytes) {
  const std::size_t size = bytes.size();
  // The longest sequence has four bytes, so an incomplete one has at most three.
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(bytes[size - back]);
    if ((byte & 0xC0U) == 0x80U) continue;  // a continuation byte: look further back
    std::size_t length = 1;
    if ((byte & 0xE0U) == 0xC0U) length = 2;
    if ((byte & 0xF0U) == 0xE0U) length = 3;
    if ((byte & 0xF8U) == 0xF0U) length = 4;
    // Text ending in E2 94 gives back 2 and length 3, so 2 bytes wait; E2 94 80 gives back 3, so
    // none do.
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
  // Taken before resize cuts these bytes off text.
  unfinished = text.substr(text.size() - tail);
  text.resize(text.size() - tail);
  return writeWide(handle, wideText(text));
}

wchar_t consoleGlyph(char32_t glyph) {
  // Surrogates (D800 to DFFF) are no characters alone, and the cast would cut 1F600 down to F600.
  return glyph < 0xD800 || (glyph >= 0xE000 && glyph <= 0xFFFF) ? static_cast<wchar_t>(glyph)
                                                                : L'\uFFFD';
}

}  // namespace kembrix
