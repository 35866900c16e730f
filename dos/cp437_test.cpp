#include "dos/cp437.h"

#include <gtest/gtest.h>

namespace kembrix {

namespace {

TEST(Cp437, GlyphsOfControlCodesAndHighBytes) {
  EXPECT_EQ(cp437Glyph(1), U'\u263A');
  EXPECT_EQ(cp437Glyph(26), U'\u2192');
  EXPECT_EQ(cp437Glyph(127), U'\u2302');
  EXPECT_EQ(cp437Glyph(205), U'\u2550');
  EXPECT_EQ(cp437Glyph(201), U'\u2554');
  EXPECT_EQ(cp437Glyph('A'), U'A');
}

TEST(Cp437, BbsTextIsGlyphsByteForByteEvenWhereItReadsAsUtf8) {
  // U+202E in UTF-8 is three code page 437 letters, shown as such.
  EXPECT_EQ(cp437TextToUtf8("a\xE2\x80\xAE"
                            "b\r\x01"),
            "a\u0393\u00C7\u00AB"
            "b\u266A\u263A");
}

TEST(Cp437, NamesTakeUtf8FormOnlyForHighBytes) {
  EXPECT_EQ(cp437NameToUtf8("\x8E"
                            "BER.TXT"),
            "\xC3\x84"
            "BER.TXT");
  EXPECT_EQ(cp437NameToUtf8("A\x01"
                            "B"),
            "A\x01"
            "B");
  EXPECT_TRUE(holdsHighBytes("\x8E"));
  EXPECT_FALSE(holdsHighBytes("ABC"));
}

struct DisplayableCase {
  const char* label;
  std::string bytes;
  std::string shown;
};

class Displayable : public ::testing::TestWithParam<DisplayableCase> {};

TEST_P(Displayable, KeepsUtf8AndShowsEverythingElseAsGlyphs) {
  EXPECT_EQ(displayableUtf8(GetParam().bytes), GetParam().shown) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Displayable,
    ::testing::Values(DisplayableCase{"ascii", "C:\\BBS /srv", "C:\\BBS /srv"},
                      DisplayableCase{"utf8Kept", "caf\xC3\xA9 \xE2\x95\x9D \xF0\x9F\x98\x80",
                                      "caf\xC3\xA9 \xE2\x95\x9D \xF0\x9F\x98\x80"},
                      DisplayableCase{"cp437Converted",
                                      "\x8E"
                                      "BER \x82",
                                      "\u00C4BER \u00E9"},
                      DisplayableCase{"escapeAndBellAsGlyphs", "\x1B[2J\x07", "\u2190[2J\u2022"},
                      DisplayableCase{"lineEndsAsGlyphs", "a\r\nb\tc", "a\u266A\u25D9b\u25CBc"},
                      DisplayableCase{"deleteAndNul", std::string("\x7F\0", 2), "\u2302 "},
                      DisplayableCase{"c1ControlInUtf8",
                                      "\xC2\x9B"
                                      "31m",
                                      "\u252C\u00A231m"},
                      DisplayableCase{"overlongUtf8", "\xC0\xAF", "\u2514\u00BB"},
                      DisplayableCase{"surrogate", "\xED\xA0\x80", "\u03C6\u00E1\u00C7"},
                      DisplayableCase{"truncatedSequence", "\xE2\x95", "\u0393\u00F2"},
                      DisplayableCase{"directionOverride", "a\u202Eb", "a<U+202E>b"},
                      DisplayableCase{"lineSeparator", "a\u2028\u2029b", "a<U+2028><U+2029>b"},
                      DisplayableCase{"isolatesAndZeroWidth", "\u2066\u200B\u200F\uFEFF",
                                      "<U+2066><U+200B><U+200F><U+FEFF>"},
                      DisplayableCase{"neighboursKept", "\u200A\u2030\u2065",
                                      "\u200A\u2030\u2065"}),
    [](const auto& param) { return std::string(param.param.label); });

}  // namespace

}  // namespace kembrix
