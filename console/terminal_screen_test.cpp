#include "console/terminal_screen.h"

#include <gtest/gtest.h>

#include "console/progress_screen.h"
#include "testing/fakes.h"

namespace {

struct RecordingTerminal : TerminalDevice {
  bool isTerminal() override { return true; }
  void send(std::string_view bytes) override {
    output += bytes;
    ++sends;
  }
  void discardPendingInput() override {}
  std::string output;
  int sends = 0;
};

struct AttributeCase {
  unsigned char attribute;
  std::string sequence;
};

class AttributeSequence : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(AttributeSequence, MapsThePcPaletteOntoTheTerminal) {
  EXPECT_EQ(TerminalScreen::attributeSequence(GetParam().attribute), GetParam().sequence)
      << +GetParam().attribute;
}

INSTANTIATE_TEST_SUITE_P(
    Palette, AttributeSequence,
    ::testing::Values(AttributeCase{0x07, "\x1b[0;37;40m"}, AttributeCase{0x0B, "\x1b[0;96;40m"},
                      AttributeCase{0x0E, "\x1b[0;93;40m"}, AttributeCase{0x8F, "\x1b[0;97;40;5m"},
                      AttributeCase{0x01, "\x1b[0;34;40m"}, AttributeCase{0x04, "\x1b[0;31;40m"},
                      AttributeCase{0x06, "\x1b[0;33;40m"}, AttributeCase{0x0C, "\x1b[0;91;40m"},
                      AttributeCase{0x08, "\x1b[0;90;40m"}, AttributeCase{0x13, "\x1b[0;36;44m"},
                      AttributeCase{0x60, "\x1b[0;30;43m"}));

class TerminalScreenTest : public ::testing::Test {
 protected:
  RecordingTerminal terminal;
  TerminalScreen sink{terminal};
  FakeClock clock;
  FakeBreaks breaks;
  TextConsole console{sink, clock, breaks};
};

TEST_F(TerminalScreenTest, HidesTheCursorPlacesRunsAndRestoresAtClose) {
  console.open();
  EXPECT_EQ(terminal.output, "\x1b[?25l");
  terminal.output.clear();
  console.setColours(14, 0);
  console.moveTo(6, 49);
  console.write(
      "\x01\xCD"
      "A");
  EXPECT_EQ(terminal.output,
            "\x1b[6;49H\x1b[0;93;40m\xE2\x98\xBA\xE2\x95\x90"
            "A");
  terminal.output.clear();
  int sends = terminal.sends;
  console.moveTo(3, 79);
  console.write("xyz");  // the fit rule moves it to row 4
  EXPECT_EQ(terminal.output, "\x1b[4;1Hxyz");
  EXPECT_EQ(terminal.sends, sends + 1);  // one write per change
  terminal.output.clear();
  console.beep();
  EXPECT_EQ(terminal.output, "\a");
  terminal.output.clear();
  console.close();
  EXPECT_EQ(terminal.output, "\x1b[0m\x1b[4;4H\x1b[?25h");
}

TEST_F(TerminalScreenTest, ScrollRedrawsRowsOneToTwentyFive) {
  console.open();
  console.moveTo(25, 1);
  console.write("a");
  terminal.output.clear();
  console.endLine();
  EXPECT_NE(terminal.output.find("\x1b[24;1H"), std::string::npos);
  EXPECT_NE(terminal.output.find("\x1b[25;1H"), std::string::npos);
  EXPECT_EQ(terminal.output.find("\x1b[26;"), std::string::npos);
  EXPECT_EQ(terminal.output.find('\n'), std::string::npos);  // never the terminal's own scroll
}

TEST(TranscriptScreenTest, PrintsRowsWithoutTrailingBlanksOrEmptyRows) {
  RecordingTerminal terminal;
  TranscriptScreen sink(terminal);
  FakeClock clock;
  FakeBreaks breaks;
  TextConsole console(sink, clock, breaks);
  ProgressScreen progress(console);
  console.open();
  progress.showBanner("10");
  progress.showNotSetUp();
  EXPECT_EQ(terminal.output, "");  // nothing while the run lasts, not even the bell
  console.close();
  const std::string rule = [] {
    std::string r;
    for (int i = 0; i < 78; ++i) r += "\xE2\x95\x90";
    return r;
  }();
  std::string titleRow = std::string(13, ' ') + "Kembrix - The Orbisk Files Directory Lister - v" +
                         KEMBRIX_PROJECT_VERSION;
  titleRow.resize(78, ' ');
  EXPECT_EQ(terminal.output, "\xE2\x95\x94" + rule +
                                 "\xE2\x95\x97\n"
                                 "\xE2\x95\x91" +
                                 titleRow +
                                 "\xE2\x95\x91\n"
                                 "\xE2\x95\x9A" +
                                 rule +
                                 "\xE2\x95\x9D\n"
                                 "\n"
                                 "                       ProPlease set up the program!\n"
                                 "                          Processing File Area\n");
}

}  // namespace
