// The three forms of a screen: text, web page and terminal, each from the
// same cells.
#include <gtest/gtest.h>

#include "view/caller_screen.h"
#include "view/display_macros.h"
#include "view/fake_viewer_host.h"
#include "view/html_form.h"
#include "view/terminal_form.h"
#include "view/text_form.h"

namespace kembrix {

namespace {

// Sends a file through decoder, screen and one form, and returns what the fake host received.
// `extra` goes to the form's constructor after the output: a title for HtmlForm, a keyboard and
// the colour switch for TerminalForm.
template <typename Form, typename... Extra>
std::string render(const std::string& file, const std::string& boardName, Extra&&... extra) {
  FakeViewerHost host;
  {
    BufferedOutput out(host);
    Form form(out, std::forward<Extra>(extra)...);
    CallerScreen screen(form, boardName);
    MacroDecoder decoder(screen);
    for (char c : file) decoder.feed(static_cast<unsigned char>(c));
    // Each end may still produce output for the next stage, so the order is decoder, screen, then
    // buffer; only after close does the host hold every byte.
    decoder.finish();
    screen.finish();
    EXPECT_TRUE(out.close().ok());
  }
  return host.output;
}

std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t found = 0;
  // The search goes on one character after each hit, so overlapping pieces count separately.
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++found;
  }
  return found;
}

struct TextCase {
  std::string name;
  std::string file;
  std::string text;
};

class TextFormTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextFormTest, IsTheRowsAsUtf8WithoutCodes) {
  EXPECT_EQ(render<TextForm>(GetParam().file, "Orbisk"), GetParam().text) << GetParam().name;
}

// "ScreensApartByOneEmptyLine" shows that the clear at the start yields no empty screen, and that
// the blank rows around the pause shrink to the one line between screens. In "CodesRemoved" the
// blanks at the end of the row go as well.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextFormTest,
    ::testing::Values(TextCase{"Plain", "one\r\ntwo\r\n", "one\ntwo\n"},
                      TextCase{"CodesRemoved", "@X0Aone@X1F two  \r\n", "one two\n"},
                      TextCase{"GlyphsAsUtf8", "\xC9\xCD\xBB \x01\x7F\x1A", "╔═╗ ☺⌂→\n"},
                      TextCase{"BoardNameGiven", "@BOARDNAME@ File Areas", "Orbisk File Areas\n"},
                      TextCase{"ScreensApartByOneEmptyLine",
                               "@MOREON@@CLS@one\r\n\r\n@MORE@\r\n@CLS@two\r\n", "one\n\ntwo\n"},
                      TextCase{"LongLinesAsTheScreenWrapsThem", std::string(85, 'x'),
                               std::string(80, 'x') + "\n" + std::string(5, 'x') + "\n"},
                      TextCase{"MalformedCodesShown", "@X0G @USER@ @X0", "@X0G @USER@ @X0\n"},
                      TextCase{"EmptyFile", "", ""}),
    [](const auto& test) { return test.param.name; });

// Covers all 256 attributes in 16 rows of 16 letters; background 1 with foreground 2, for example,
// adds "@X12C" to the file and only "C" to the expected text.
TEST(TextFormTest, EveryColourAndBlinkLeavesOnlyTheGlyphs) {
  std::string file;
  std::string text;
  for (int background = 0; background < 16; ++background) {
    for (int foreground = 0; foreground < 16; ++foreground) {
      const char* hex = "0123456789ABCDEF";
      file += std::string("@X") + hex[background] + hex[foreground] +
              static_cast<char>('A' + foreground);
    }
    file += "\r\n";
    text += "ABCDEFGHIJKLMNOP\n";
  }
  EXPECT_EQ(render<TextForm>(file, ""), text);
}

TEST(HtmlFormTest, IsOnePageWithEveryScreenInTurn) {
  const std::string page = render<HtmlForm>(
      "@CLS@@X0Ascreen one\r\n@MORE@\r\n@CLS@@X1Ftwo\r\n@CLS@three", "", std::string("T"));
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">")) << page;
  EXPECT_TRUE(page.ends_with("</main>\n</body>\n</html>\n")) << page;
  // Three clears give three blocks: the screen before the first clear was never drawn on and
  // leaves none.
  EXPECT_EQ(count(page, "<pre class=\"s\">"), 3U);
  EXPECT_LT(page.find("screen one"), page.find("two"));
  EXPECT_LT(page.find("two"), page.find("three"));
  // The page must stand alone, with no script and nothing to load from elsewhere.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("<link"), std::string::npos);
  EXPECT_EQ(page.find("url("), std::string::npos);
}

struct CellCase {
  std::string name;
  std::string file;
  std::string html;  // what the cells' row holds in the page
};

class HtmlCellTest : public ::testing::TestWithParam<CellCase> {};

TEST_P(HtmlCellTest, ShowsTheCellsColoursAndGlyphs) {
  const std::string page = render<HtmlForm>(GetParam().file, "", std::string("T"));
  // Matching from the opening tag to the closing one makes the expected text the whole screen, not
  // just a part of it. HTML drops a line break right after <pre>, so the page writes one of its
  // own, and in "EmptyFirstRowKept" a second one survives as the empty row.
  EXPECT_NE(page.find("<pre class=\"s\">\n" + GetParam().html + "\n</pre>"), std::string::npos)
      << GetParam().name << "\n"
      << page.substr(page.find("<main>"));
}

// The class numbers are decimal: "@X1E" is foreground 14 on background 1. In "@XC4" the background
// is 12, shown as 12 - 8 = 4 with "k" for the blinking. Byte 0 becomes a plain blank and 0xFF a
// no-break space.
INSTANTIATE_TEST_SUITE_P(
    Cells, HtmlCellTest,
    ::testing::Values(
        CellCase{"StartColoursNeedNoSpan", "plain", "plain"},
        CellCase{"ForegroundAndBackground", "@X1Ehi", "<span class=\"f14 b1\">hi</span>"},
        CellCase{"BackgroundEightToFBlinks", "@XC4on", "<span class=\"f4 b4 k\">on</span>"},
        CellCase{"RunsChangeWithTheAttribute", "@X0Aa@X0Ab@X0Cc",
                 "<span class=\"f10 b0\">ab</span><span class=\"f12 b0\">c</span>"},
        CellCase{"TrailingBlackBlanksLeftOut", "@X0Fx   ", "<span class=\"f15 b0\">x</span>"},
        CellCase{"ColouredBlanksKept", "x@X40  ", "x<span class=\"f0 b4\">  </span>"},
        CellCase{"MarkupEscaped", "<a href=\"x\">&", "&lt;a href=\"x\"&gt;&amp;"},
        CellCase{"GlyphsAsUnicode", std::string("\xC9\xCD\xBB\x01\x00\xFF", 6),
                 "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xE2\x98\xBA \xC2\xA0"},
        CellCase{"UnnamedBoardMarked", "@BOARDNAME@",
                 "<mark title=\"no board name given\">@BOARDNAME@</mark>"},
        CellCase{"EmptyFirstRowKept", "\r\nx", "\nx"}),
    [](const auto& test) { return test.param.name; });

TEST(HtmlFormTest, TitleIsEscapedAndAnEmptyFileIsOneEmptyScreen) {
  const std::string page = render<HtmlForm>("", "", std::string("A&B <BBS>: dirs20.bbs"));
  EXPECT_NE(page.find("<title>A&amp;B &lt;BBS&gt;: dirs20.bbs</title>"), std::string::npos);
  EXPECT_NE(page.find("<pre class=\"s\"></pre>"), std::string::npos);
}

TEST(TerminalFormTest, PcColoursBecomeTheTerminalsColours) {
  // PC order: black, blue, green, cyan, red, magenta, brown, grey; the
  // terminal counts red as 1 and blue as 4.
  const int terminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // Colour 12 is bright red: as foreground it gives 90 + terminal[4] = 91, as background 40 +
  // terminal[12 & 7] = 41 with ";5" for blinking.
  for (int pc = 0; pc < 16; ++pc) {
    const std::string fg = std::to_string(pc < 8 ? 30 + terminal[pc] : 90 + terminal[pc - 8]);
    EXPECT_EQ(attributeSequence(static_cast<unsigned char>(pc), false), "\x1b[0;" + fg + ";40m")
        << "foreground " << pc;
    // The foreground stays at 15, so each expected sequence has 97 and only the background part
    // varies.
    const auto onBackground = static_cast<unsigned char>(pc << 4 | 0x0F);
    const std::string bg = std::to_string(40 + terminal[pc & 7]);
    EXPECT_EQ(attributeSequence(onBackground, false), "\x1b[0;97;" + bg + (pc >= 8 ? ";5m" : "m"))
        << "background " << pc;
  }
  EXPECT_EQ(attributeSequence(0x07, true), "\x1b[0;37;40;7m");
}

TEST(TerminalFormTest, DrawsRowsColoursAndClearedScreens) {
  const std::string drawn = render<TerminalForm>("@X0Aab\r\n  @X9Fc\rZ@CLS@d", "", nullptr, true);
  // The colour is sent again after each reset, which comes before a row break and before a clear,
  // but "Z" needs none because a lone CR keeps the colour. The clear itself is cursor home and
  // then erase.
  EXPECT_EQ(drawn,
            "\x1b[0;92;40mab\x1b[0m\r\n\x1b[0;92;40m  \x1b[0;97;44;5mc\rZ\x1b[0m\x1b[H\x1b[2J"
            "\x1b[0;97;44;5md\x1b[0m\r\n");
}

TEST(TerminalFormTest, WithoutColoursOnlyGlyphsAndPositions) {
  const std::string drawn = render<TerminalForm>("@X0Aab\r\n  @X9Fc\rZ@CLS@d", "", nullptr, false);
  // The same file keeps its row break, its CR and its clear; just the "m" sequences are gone.
  EXPECT_EQ(drawn, "ab\r\n  c\rZ\x1b[H\x1b[2Jd\r\n");
}

TEST(TerminalFormTest, MorePromptsAndWaitsForEnterOrQ) {
  FakeViewerHost host;
  host.hasKeyboard = true;
  host.keys = {'x', '\r', 'q'};
  // This host only lends its keyboard; render makes another one for the output.
  const std::string drawn = render<TerminalForm>("a@MORE@b@MORE@c", "", host.keyboard(), false);
  // 'x' is no answer; Enter goes on; q stops before "c".
  EXPECT_EQ(drawn, "aMore?\b\b\b\b\b     \b\b\b\b\bbMore?\b\b\b\b\b     \b\b\b\b\b\r\n");
  // All three keys are used up: the first pause takes 'x' and Enter, the second takes 'q'.
  EXPECT_TRUE(host.keys.empty());
}

}  // namespace

}  // namespace kembrix
