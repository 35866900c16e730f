/*
 * Checks the code page 437 conversions against literal expected text, and the invisible-character
 * lookup at the edges of its ranges. The glyph table is tested first, by samples and then over all
 * 256 codes, followed by names and host text, whose results build on it. Two parameterized suites
 * hold the cases that are plain input and output, so a new case there is one more table row.
 */
#include "dos/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>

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

// Guards the difference from displayableUtf8(), which would keep or number such a sequence: here
// E2, 80 and AE become U+0393, U+00C7 and U+00AB one by one. The literal is split before "b"
// because that letter would otherwise be read as another hex digit of the escape.
TEST(Cp437, BbsTextIsGlyphsByteForByteEvenWhereItReadsAsUtf8) {
  // U+202E in UTF-8 is three code page 437 letters, shown as such.
  EXPECT_EQ(cp437TextToUtf8("a\xE2\x80\xAE"
                            "b\r\x01"),
            "a\u0393\u00C7\u00AB"
            "b\u266A\u263A");
}

// BBS text reaches standard error as glyphs; none of the code page's
// glyphs is one that a terminal would show as nothing.
TEST(Cp437, EveryGlyphOfBbsTextIsVisible) {
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
  // never end.
  for (int code = 0; code < 256; ++code) {
    // Built by length so that code 0 gives a one-byte string; a C string would end before it.
    const std::string text(1, static_cast<char>(code));
    std::string glyph;
    appendGlyphUtf8(glyph, static_cast<unsigned char>(code));
    EXPECT_FALSE(isInvisibleCodePoint(cp437Glyph(static_cast<unsigned char>(code))))
        << "code " << code;
    // Equality with the bare glyph also proves that no code took the "<U+XXXX>" branch.
    EXPECT_EQ(cp437TextToUtf8(text), glyph) << "code " << code;
  }
}

struct CodePointCase {
  char32_t code;
  bool invisible;
};

class InvisibleCodePoint : public ::testing::TestWithParam<CodePointCase> {};

// The cast in the message makes the stream print the code point as a hex number.
TEST_P(InvisibleCodePoint, FollowsTheUnicodeProperties) {
  EXPECT_EQ(isInvisibleCodePoint(GetParam().code), GetParam().invisible)
      << "U+" << std::hex << std::uppercase << static_cast<std::uint32_t>(GetParam().code);
}

// The ends of the table and of its ranges, with the code points beside them.
INSTANTIATE_TEST_SUITE_P(
    Table, InvisibleCodePoint,
    ::testing::Values(
        CodePointCase{0x0000, false}, CodePointCase{0x00AC, false}, CodePointCase{0x00AD, true},
        CodePointCase{0x00AE, false}, CodePointCase{0x0600, true}, CodePointCase{0x0605, true},
        CodePointCase{0x0606, false}, CodePointCase{0x200A, false}, CodePointCase{0x200B, true},
        CodePointCase{0x202E, true}, CodePointCase{0x202F, false}, CodePointCase{0x2065, true},
        CodePointCase{0x2070, false}, CodePointCase{0xFEFF, true}, CodePointCase{0xFFFB, true},
        CodePointCase{0xFFFC, false}, CodePointCase{0x1D173, true}, CodePointCase{0x1D17B, false},
        CodePointCase{0xE0000, true}, CodePointCase{0xE0FFF, true}, CodePointCase{0xE1000, false},
        CodePointCase{0x10FFFF, false}));

// 0x8E is U+00C4, which encodes as C3 84. The byte 0x01 stays as it is, whereas cp437TextToUtf8()
// would turn it into U+263A.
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

// The label doubles as the generated test name, so it must be unique and made of letters and
// digits only.
struct DisplayableCase {
  const char* label;
  // A std::string rather than a C string, so that a case can carry a NUL byte, as "deleteAndNul"
  // does with an explicit length.
  std::string bytes;
  std::string shown;
};

class Displayable : public ::testing::TestWithParam<DisplayableCase> {};

TEST_P(Displayable, KeepsUtf8AndShowsEverythingElseAsGlyphs) {
  EXPECT_EQ(displayableUtf8(GetParam().bytes), GetParam().shown) << GetParam().label;
}

// The malformed rows each fail a different check: C0 AF on its lead byte, ED A0 80 by decoding to
// the surrogate U+D800, E2 95 by ending too soon, and C2 9B by decoding to a C1 control. All of
// them then come out as one glyph per byte. The two "Kept" rows at the end hold visible characters
// lying next to invisible ones, and would fail if a range were too wide.
INSTANTIATE_TEST_SUITE_P(
    Table, Displayable,
    ::testing::Values(
        DisplayableCase{"ascii", "C:\\BBS /srv", "C:\\BBS /srv"},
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
        DisplayableCase{"softHyphenAndGraphemeJoiner", "a\u00ADb\u034Fc", "a<U+00AD>b<U+034F>c"},
        DisplayableCase{"arabicLetterMark", "\u061C", "<U+061C>"},
        DisplayableCase{"hangulFillers", "\u115F\u3164\uFFA0", "<U+115F><U+3164><U+FFA0>"},
        DisplayableCase{"mongolianVowelSeparator", "\u180E", "<U+180E>"},
        DisplayableCase{"wordJoinerToInvisiblePlus", "\u2060\u2061\u2062\u2063\u2064",
                        "<U+2060><U+2061><U+2062><U+2063><U+2064>"},
        DisplayableCase{"deprecatedFormatControls", "\u206A\u206F", "<U+206A><U+206F>"},
        DisplayableCase{"variationSelector", "\uFE0F", "<U+FE0F>"},
        DisplayableCase{"interlinearAnnotation", "\uFFF9\uFFFA\uFFFB", "<U+FFF9><U+FFFA><U+FFFB>"},
        DisplayableCase{"tagCharacters", "\U000E0001\U000E0041\U000E007F",
                        "<U+E0001><U+E0041><U+E007F>"},
        DisplayableCase{"unassignedIgnorable", "\U000E0FFF", "<U+E0FFF>"},
        DisplayableCase{"neighboursKept", "\u200A\u2030\u205F\u2070\uFFFC",
                        "\u200A\u2030\u205F\u2070\uFFFC"},
        DisplayableCase{"tagNeighboursKept", "\U000DFFFF\U000E1000", "\U000DFFFF\U000E1000"}),
    [](const auto& param) { return std::string(param.param.label); });

}  // namespace

}  // namespace kembrix
