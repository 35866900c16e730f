#pragma once

#include <string>
#include <string_view>

namespace kembrix {

// Writes UTF-8 to a console as UTF-16, or the bytes unchanged to anything
// else. `unfinished` carries an incomplete sequence at the end of `bytes`
// over to the next call. False when the handle refused the bytes.
bool writeUtf8(void* handle, bool console, std::string_view bytes, std::string& unfinished);

// A Unicode glyph of the Basic Multilingual Plane as one UTF-16 unit; any
// other as U+FFFD, since a console cell holds one unit.
wchar_t consoleGlyph(char32_t glyph);

}  // namespace kembrix
