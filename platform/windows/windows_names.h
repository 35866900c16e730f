#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kembrix {

// Names and texts between the program's bytes and Windows' UTF-16.
//
// A host name is UTF-8 bytes. Bytes that are not well-formed UTF-8 (a name
// of the BBS's own code page, as it stands in the database) name nothing on
// Windows: the path resolver then tries the name's UTF-8 form, as on every
// host.
std::optional<std::wstring> wideName(std::string_view utf8);
// The UTF-8 form of a Windows name (as a directory listing gives it).
std::string utf8Name(std::wstring_view name);
// Text for the console: UTF-8, a malformed sequence shown as U+FFFD.
std::wstring wideText(std::string_view utf8);

}  // namespace kembrix
