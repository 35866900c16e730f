#include "platform/windows/windows_names.h"

#include <windows.h>

#include "platform/cp437.h"

namespace kembrix {

namespace {

// The UTF-16 form of well-formed UTF-8; nothing when the bytes are not.
bool decodeUtf8(std::string_view bytes, std::wstring& into) {
  into.clear();
  if (bytes.empty()) return true;
  const int size = static_cast<int>(bytes.size());
  const int length =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
  if (length <= 0) return false;
  into.resize(static_cast<std::size_t>(length));
  return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size, into.data(),
                               length) == length;
}

}  // namespace

std::wstring wideName(std::string_view bytes) {
  std::wstring wide;
  if (decodeUtf8(bytes, wide)) return wide;
  // Code page 437: the UTF-8 form of its glyphs is well-formed.
  decodeUtf8(cp437NameToUtf8(bytes), wide);
  return wide;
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
