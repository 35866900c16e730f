#pragma once

#include <filesystem>
#include <string>

namespace kembrix {

// A path as the host's calls take it (platform/test_host.h, the file
// systems): UTF-8 on Windows, where a narrow path would be in the ANSI code
// page, and the bytes as they are on POSIX, where the library passes a
// path's bytes through UTF-8 unchanged, invalid sequences included.
inline std::string hostPathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The other way: a host path's text, or a test's UTF-8 name, as a path.
inline std::filesystem::path pathOfHostText(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace kembrix
