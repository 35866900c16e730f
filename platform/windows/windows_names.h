#pragma once

#include <string>
#include <string_view>

namespace kembrix {

// Names between the program's bytes and Windows' UTF-16.
//
// The program's names are bytes: a host path (a drive line, the current
// directory) is UTF-8, a name from the BBS's data is code page 437. Bytes
// that form well-formed UTF-8 are taken as UTF-8, every other byte string as
// code page 437, so "\x81BER" and its UTF-8 form name the same file.
std::wstring wideName(std::string_view bytes);
// The UTF-8 form of a Windows name (as a directory listing gives it).
std::string utf8Name(std::wstring_view name);

}  // namespace kembrix
