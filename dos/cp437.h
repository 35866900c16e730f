#pragma once

#include <string>
#include <string_view>

namespace kembrix {

// Code page 437, the character set of every text the system handles.

// The Unicode glyph that the PC screen shows for a code.
char32_t cp437Glyph(unsigned char code);
// Appends the UTF-8 form of the glyph of `code` (used by the screen back ends).
void appendGlyphUtf8(std::string& out, unsigned char code);
// The UTF-8 form of a file name: bytes above 127 become their glyphs, the rest stays.
std::string cp437NameToUtf8(std::string_view name);
[[nodiscard]] bool holdsHighBytes(std::string_view text);

// Whether Unicode marks `code` Default_Ignorable_Code_Point or Bidi_Control,
// or files it as a format character (Cf) or a line or paragraph separator:
// a character that shows nothing itself, and may change how the text around
// it reads. From a table generated from the Unicode data files
// (dos/make_invisible_table.py).
bool isInvisibleCodePoint(char32_t code);

// Text of the BBS's own (area names, listing entries, DOS paths) for a
// terminal or a mail: every byte becomes its code page 437 glyph, even where
// the bytes happen to form UTF-8, control codes included; a glyph that
// isInvisibleCodePoint() would be shown by its number, "<U+XXXX>".
std::string cp437TextToUtf8(std::string_view text);

// Text for a terminal or a mail from the host's bytes (host paths):
// well-formed UTF-8 stays as it is; every other byte is taken as code page
// 437 and becomes its glyph, control codes (below 32, 127, and the C1 range
// in UTF-8 form) included, so nothing reaches a terminal as a control. A
// character that isInvisibleCodePoint() (a direction mark or override, a
// line separator, a zero-width character, a byte-order mark, a soft hyphen,
// a tag character...) is shown by its number, "<U+202E>", "<U+E0041>".
std::string displayableUtf8(std::string_view bytes);

}  // namespace kembrix
