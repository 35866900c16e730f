#pragma once

#include <cstddef>
#include <string>

namespace kembrix {

// The code page 437 double-line box glyphs: the display file's rule lines and
// the progress screen's boxes are drawn from these codes alone.
inline constexpr unsigned char kTopLeftCorner = 201;         // ╔
inline constexpr unsigned char kTopRightCorner = 187;        // ╗
inline constexpr unsigned char kBottomLeftCorner = 200;      // ╚
inline constexpr unsigned char kBottomRightCorner = 188;     // ╝
inline constexpr unsigned char kDoubleVerticalLine = 186;    // ║
inline constexpr unsigned char kDoubleHorizontalLine = 205;  // ═

// `count` copies of a glyph, as text for a writer that takes text.
[[nodiscard]] inline std::string glyphRun(unsigned char code, std::size_t count = 1) {
  return std::string(count, static_cast<char>(code));
}

}  // namespace kembrix
