/*
 * Converts names and console text between UTF-8 and UTF-16, asking Windows first for the length
 * and then for the text itself. Names and console text share one helper on the way to UTF-16; its
 * flags decide whether malformed bytes are refused or replaced.
 */
#include "platform/windows/windows_names.h"

#include <windows.h>

namespace kembrix {

namespace {

std::wstring decoded(std::string_view bytes, DWORD flags, bool& wellFormed) {
  wellFormed = true;
  std::wstring into;
  // Windows refuses a length of zero, so without this an empty text would count as malformed.
  if (bytes.empty()) return into;
  const int size = static_cast<int>(bytes.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, flags, bytes.data(), size, nullptr, 0);
  if (length <= 0) {
    wellFormed = false;
    return into;
  }
  into.resize(static_cast<std::size_t>(length));
  ::MultiByteToWideChar(CP_UTF8, flags, bytes.data(), size, into.data(), length);
  return into;
}

}  // namespace

std::optional<std::wstring> wideName(std::string_view utf8) {
  bool wellFormed = true;
  std::wstring name = decoded(utf8, MB_ERR_INVALID_CHARS, wellFormed);
  if (!wellFormed) return std::nullopt;
  return name;
}

std::wstring wideText(std::string_view utf8) {
  bool wellFormed = true;
  return decoded(utf8, 0, wellFormed);
}

std::string utf8Name(std::wstring_view name) {
  std::string bytes;
  if (name.empty()) return bytes;
  const int size = static_cast<int>(name.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, name.data(), size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return bytes;
  bytes.resize(static_cast<std::size_t>(length));
  ::WideCharToMultiByte(CP_UTF8, 0, name.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

}  // namespace kembrix
