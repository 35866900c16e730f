/*
 * Pins the glyphs of sample bytes and the rule for turning file names into UTF-8.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp437, GlyphsOfControlCodesAndHighBytes) {
  EXPECT_EQ(cp437Glyph(1), U'\u263A');
  EXPECT_EQ(cp437Glyph(26), U'\u2192');
  EXPECT_EQ(cp437Glyph(127), U'\u2302');
  EXPECT_EQ(cp437Glyph(205), U'\u2550');
  EXPECT_EQ(cp437Glyph(201), U'\u2554');
  EXPECT_EQ(cp437Glyph('A'), U'A');
}

TEST(Cp437, NamesTakeUtf8FormOnlyForHighBytes) {
  // The literal is split because the hex escape would otherwise take in the B and E of BER.
  EXPECT_EQ(cp437NameToUtf8("\x8E"
                            "BER.TXT"),
            "\xC3\x84"
            "BER.TXT");
  // Byte 1 has a glyph, U+263A, yet stays a plain byte in a name.
  EXPECT_EQ(cp437NameToUtf8("A\x01"
                            "B"),
            "A\x01"
            "B");
  EXPECT_TRUE(holdsHighBytes("\x8E"));
  EXPECT_FALSE(holdsHighBytes("ABC"));
}

}  // namespace
