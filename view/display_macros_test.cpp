#include "view/display_macros.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace kembrix {

namespace {

// Writes down what the decoder asked for: bytes as themselves, codes in
// braces.
class RecordingTarget : public MacroTarget {
 public:
  void character(unsigned char code) override { log += static_cast<char>(code); }
  void colour(unsigned char attribute) override {
    char text[8];
    std::snprintf(text, sizeof text, "{X%02X}", attribute);
    log += text;
  }
  void clearScreen() override { log += "{CLS}"; }
  void pause() override { log += "{MORE}"; }
  void pauseWhereScreenFills() override { log += "{MOREON}"; }
  void boardName() override { log += "{NAME}"; }
  std::string log;
};

struct DecodeCase {
  std::string input;
  std::string expected;
};

class MacroDecoderTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(MacroDecoderTest, ShowsCodesWholeAndEverythingElseAsItIs) {
  RecordingTarget target;
  MacroDecoder decoder(target);
  for (char c : GetParam().input) decoder.feed(static_cast<unsigned char>(c));
  decoder.finish();
  EXPECT_EQ(target.log, GetParam().expected) << "input: " << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, MacroDecoderTest,
    ::testing::Values(
        DecodeCase{"@X0Ahi", "{X0A}hi"}, DecodeCase{"@X1f@X8e", "{X1F}{X8E}"},
        DecodeCase{"@CLS@@MORE@@MOREON@@BOARDNAME@", "{CLS}{MORE}{MOREON}{NAME}"},
        DecodeCase{"@MOREON@@CLS@@X0F", "{MOREON}{CLS}{X0F}"},
        // Malformed or unknown: shown as the bytes they are.
        DecodeCase{"@XG1", "@XG1"}, DecodeCase{"@X0G", "@X0G"}, DecodeCase{"@x0A", "@x0A"},
        DecodeCase{"@USER@", "@USER@"}, DecodeCase{"@MOREX", "@MOREX"},
        DecodeCase{"@cls@", "@cls@"}, DecodeCase{"@ @", "@ @"},
        // An "@" inside what failed starts a code of its own.
        DecodeCase{"@@X1F", "@{X1F}"}, DecodeCase{"@X@X0B", "@X{X0B}"},
        DecodeCase{"@MORE@ON@", "{MORE}ON@"}, DecodeCase{"@BOARD@CLS@", "@BOARD{CLS}"},
        // Cut short by the end of the file.
        DecodeCase{"@X0", "@X0"}, DecodeCase{"@BOARDNAME", "@BOARDNAME"}, DecodeCase{"@", "@"},
        DecodeCase{"@C@CL", "@C@CL"},
        // Control codes and NULs are bytes like any other.
        DecodeCase{std::string("a\0b\r\n\x1b[2J", 9), std::string("a\0b\r\n\x1b[2J", 9)},
        DecodeCase{std::string("@X\0", 3), std::string("@X\0", 3)}));

}  // namespace

}  // namespace kembrix
