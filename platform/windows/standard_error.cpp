#include "platform/standard_error.h"

#include <windows.h>

#include "platform/windows/console_text.h"
#include "platform/windows/windows_names.h"

namespace kembrix {

void StandardError::send(std::string_view bytes) {
  HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  const bool console = ::GetConsoleMode(handle, &mode) != 0;
  if (!writeUtf8(handle, console, bytes, unfinished_)) unfinished_.clear();
}

// A file of the run is never one of the standard streams here (its handles
// are the file system's own), so nothing needs holding open.
void keepStandardDescriptorsOpen() {}

std::string currentDirectoryName() {
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return "";
  std::wstring name(size, L'\0');
  const DWORD length = ::GetCurrentDirectoryW(size, name.data());
  if (length == 0 || length >= size) return "";
  name.resize(length);
  return utf8Name(name);
}

}  // namespace kembrix
