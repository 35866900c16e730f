/*
 * Checks the viewer from outside: each run gets a command line and a fake host, and the tests
 * compare the exit status, the output and the error text. Parameterised cases cover refused
 * command lines and files that cannot be opened, while single tests cover options, input, pauses,
 * stops and board names. The fixture at the end lets Kembrix write a list for a temporary BBS and
 * then views that list, so a change to the list's layout can fail these tests too.
 */
#include "view/viewer.h"

#include <gtest/gtest.h>

#include "testing/bbs_tree.h"
#include "testing/tree_run.h"
#include "view/fake_viewer_host.h"

namespace kembrix {

namespace {

// A double line of 79 characters, one short of the 80 columns, spelt as the three UTF-8 bytes that
// the text form writes.
std::string rule() {
  std::string text;
  for (int i = 0; i < 79; ++i) text += "\xE2\x95\x90";  // U+2550
  return text;
}

int view(FakeViewerHost& host, const std::vector<std::string>& words) {
  return runViewer(words, host);
}

// `problem` is the message without the program's name before it or the usage text after it, which
// the test adds itself.
struct UsageCase {
  std::vector<std::string> words;
  std::string problem;
};

class ViewerUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(ViewerUsageTest, RefusesACommandLineItDoesNotTake) {
  FakeViewerHost host;
  // The file exists, so a refusal can only come from the command line.
  host.files["a.bbs"] = "x";
  EXPECT_EQ(view(host, GetParam().words), kViewBadUsage) << GetParam().problem;
  EXPECT_TRUE(host.errors.starts_with("kembrix-view: " + GetParam().problem + "\nusage: "))
      << host.errors;
  // The usage text belongs on standard error here; standard output must stay empty for whatever
  // reads it.
  EXPECT_EQ(host.output, "");
}

// The first case has no words at all. In the last one the option is the final word, so there is
// nothing left to take as its value.
INSTANTIATE_TEST_SUITE_P(
    Usage, ViewerUsageTest,
    ::testing::Values(UsageCase{{}, "no file named (\"-\" reads standard input)"},
                      UsageCase{{"--html", "--text", "a.bbs"},
                                "--html and --text cannot both be given"},
                      UsageCase{{"--colour", "a.bbs"}, "unknown option --colour"},
                      UsageCase{{"a.bbs", "b.bbs"}, "one file at a time, not 2"},
                      UsageCase{{"a.bbs", "--board-name"}, "--board-name needs a name after it"}));

TEST(ViewerTest, HelpAndVersionGoToStandardOutput) {
  FakeViewerHost help;
  EXPECT_EQ(view(help, {"--help"}), kViewShown);
  EXPECT_TRUE(help.output.starts_with("usage: kembrix-view [--html | --text]")) << help.output;
  // A second host keeps this output apart from the help text.
  FakeViewerHost version;
  EXPECT_EQ(view(version, {"--version"}), kViewShown);
  // The viewer prints its own version macro, so this also holds that macro equal to the project's
  // version.
  EXPECT_EQ(version.output, std::string("kembrix-view ") + KEMBRIX_PROJECT_VERSION + "\n");
}

TEST(ViewerTest, TakesTheBoardNameEitherWayAndAFileAfterTwoDashes) {
  for (const auto& words :
       std::vector<std::vector<std::string>>{{"--text", "--board-name", "Orbisk", "--", "-x.bbs"},
                                             {"--board-name=Orbisk", "--text", "--", "-x.bbs"}}) {
    FakeViewerHost host;
    // The name starts with a dash, so without "--" before it the viewer would refuse it as an
    // unknown option.
    host.files["-x.bbs"] = "@BOARDNAME@";
    EXPECT_EQ(view(host, words), kViewShown) << words[0];
    EXPECT_EQ(host.output, "Orbisk\n") << words[0];
    // With a name given there is no hint about an unnamed board, so standard error stays empty.
    EXPECT_EQ(host.errors, "") << words[0];
  }
}

// `name` also becomes the end of the test's name, so it must be unique and made of characters that
// GoogleTest accepts there.
struct FailureCase {
  std::string name;
  std::string file;
  std::string message;
};

class ViewerFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ViewerFailureTest, SaysWhatWentWrongAndEndsNonZero) {
  FakeViewerHost host;
  // Two of the failures are prepared here. A missing file needs no preparation: it is simply not
  // among the host's files.
  host.directories.insert("Display");
  host.unreadable["secret.bbs"] = HostError::accessDenied;
  EXPECT_EQ(view(host, {"--text", GetParam().file}), kViewFailed) << GetParam().name;
  EXPECT_EQ(host.errors, "kembrix-view: " + GetParam().message + "\n") << GetParam().name;
  // The file is opened before a form exists, so a failure leaves no half-begun output.
  EXPECT_EQ(host.output, "") << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ViewerFailureTest,
    ::testing::Values(FailureCase{"Missing", "dirs20.bbs", "dirs20.bbs: does not exist"},
                      FailureCase{"Directory", "Display", "Display: is a directory"},
                      FailureCase{"Unreadable", "secret.bbs", "secret.bbs: permission denied"},
                      // A name from the command line reaches standard error as glyphs.
                      FailureCase{"ControlsInTheName", "a\x1b[2Jb", "a←[2Jb: does not exist"}),
    [](const auto& test) { return test.param.name; });

TEST(ViewerTest, AFailedReadIsReportedAfterWhatWasShown) {
  FakeViewerHost host;
  host.input = StringSource("one\r\ntwo\r\n");
  // The first line takes five bytes, so the failure falls inside the second one.
  host.input.failAt = 7;
  EXPECT_EQ(view(host, {"--text", "-"}), kViewFailed);
  // The whole error text is compared, so a read failure must not bring a second message about the
  // output.
  EXPECT_EQ(host.errors, "kembrix-view: standard input: input/output error\n");
}

TEST(ViewerTest, AnOutputThatRefusesIsAFailure) {
  FakeViewerHost host;
  host.files["a.bbs"] = "x";
  host.outputRefusal = HostError::noSpace;
  // The page goes through a buffer, and the refusal is reported from the result of closing it.
  EXPECT_EQ(view(host, {"--html", "a.bbs"}), kViewFailed);
  EXPECT_EQ(host.errors, "kembrix-view: standard output: no space left on the device\n");
}

TEST(ViewerTest, ReadsStandardInputForADash) {
  FakeViewerHost host;
  host.input = StringSource("@X0Ahello@X");
  EXPECT_EQ(view(host, {"--text", "-"}), kViewShown);
  // The colour code leaves no trace in plain text, while the unfinished "@X" at the end of the
  // input comes out as it stands.
  EXPECT_EQ(host.output, "hello@X\n");
}

TEST(ViewerTest, AnUnnamedBoardIsNotedOnStandardError) {
  FakeViewerHost host;
  host.files["a.bbs"] = "@BOARDNAME@";
  // An unnamed board is no failure: the status stays 0 and the hint goes to standard error, away
  // from the text.
  EXPECT_EQ(view(host, {"--text", "a.bbs"}), kViewShown);
  EXPECT_EQ(host.output, "@BOARDNAME@\n");
  EXPECT_EQ(host.errors,
            "kembrix-view: @BOARDNAME@ is shown as it stands; --board-name NAME shows the "
            "board's name\n");
}

TEST(ViewerTest, TheTerminalFormOnANonTerminalIsTheText) {
  FakeViewerHost host;
  host.files["a.bbs"] = "@MOREON@@CLS@@X0Aone@MORE@\r\n";
  host.hasKeyboard = true;  // never asked: a pipe gets no pauses
  EXPECT_EQ(view(host, {"a.bbs"}), kViewShown);
  // The screen before "@CLS@" holds no cell and is not handed on, so no empty line comes before
  // "one".
  EXPECT_EQ(host.output, "one\n");
  EXPECT_EQ(host.pausesAnswered, 0);
}

// An empty NO_COLOR must leave the colours on, and any value turns them off.
TEST(ViewerTest, TheTerminalFormFollowsNoColour) {
  for (const auto& [noColour, coloured] : {std::pair{"", true}, std::pair{"1", false}}) {
    FakeViewerHost host;
    host.terminal = true;
    host.environment["NO_COLOR"] = noColour;
    host.files["a.bbs"] = "@X0Aone";
    EXPECT_EQ(view(host, {"a.bbs"}), kViewShown);
    // 0x0A is bright green on black: foreground 10 gives 90 + 2 = 92 and background 0 gives 40.
    EXPECT_EQ(host.output.find("\x1b[0;92;40m") != std::string::npos, coloured)
        << "NO_COLOR=" << noColour;
  }
}

TEST(ViewerTest, QAtAPauseStopsTheDisplay) {
  FakeViewerHost host;
  host.terminal = true;
  host.hasKeyboard = true;
  host.keys = {'q'};
  host.files["a.bbs"] = "one@MORE@two";
  // Quitting at a pause is an ordinary end, unlike a stop asked for from outside, so the status is
  // 0.
  EXPECT_EQ(view(host, {"a.bbs"}), kViewShown);
  EXPECT_NE(host.output.find("one"), std::string::npos);
  EXPECT_EQ(host.output.find("two"), std::string::npos);
}

TEST(ViewerTest, AStopAskedForEndsTheDisplayWithItsOwnStatus) {
  FakeViewerHost host;
  // Set before the run starts, so showAll returns before its first read and the file's text is not
  // needed for the result.
  host.stop = true;
  host.files["a.bbs"] = "one";
  EXPECT_EQ(view(host, {"--text", "a.bbs"}), kViewStopped);
}

TEST(ViewerTest, BoardNamesAreTakenIntoCodePage437) {
  EXPECT_EQ(boardNameCodes("Orbisk"), "Orbisk");
  EXPECT_EQ(boardNameCodes("Caf\xC3\xA9 \xE2\x95\x90"), "Caf\x82 \xCD");  // é and ═
  EXPECT_EQ(boardNameCodes("\xE2\x82\xAC"), "?");                         // € is not in it
  EXPECT_EQ(boardNameCodes("\x82x"), "\x82x");                            // not UTF-8
  // The last two bytes lack a third. E2 is kept because its character is cut short, then 95
  // because it cannot start one.
  EXPECT_EQ(boardNameCodes("\xE2\x99\xA5 \xE2\x95"), "\x03 \xE2\x95");    // ♥, then cut short
}

// Kembrix's own lists, written by the program for a BBS in a temporary tree.
class KembrixListTest : public ::testing::Test {
 protected:
  // The sysop's name given here is the one the list's heading shows.
  void SetUp() override { tree.makeStandardBbs("Example Sysop"); }

  // Each area gets one file of 1000 bytes, which is where the "1" and "1000" in the expected rows
  // come from.
  void addAreas(int count, const std::string& name = "Area") {
    for (int i = 1; i <= count; ++i) {
      tree.addAreaWithFiles(10, name + " " + std::to_string(i), "A" + std::to_string(i),
                            {"F.ZIP  a file"}, {{"F.ZIP", 1000}});
    }
  }

  // Writes the list anew, hands its bytes to a fake host as "dirs20.bbs" and returns what the
  // viewer shows. Each call has its own host, so a test can view the same tree in two forms.
  std::string viewed(const std::vector<std::string>& options) {
    const TreeRun run = runInTree(tree, "20");
    EXPECT_EQ(run.exitStatus, 0);
    FakeViewerHost host;
    host.files["dirs20.bbs"] = tree.displayFile("20");
    std::vector<std::string> words = options;
    words.push_back("dirs20.bbs");
    EXPECT_EQ(view(host, words), kViewShown) << host.errors;
    return host.output;
  }

  BbsTree tree;
};

TEST_F(KembrixListTest, OnePageAsTextByteForByte) {
  addAreas(2);
  // Runs of blanks are built by count so that the column positions can be checked. No line ends in
  // blanks, since the text form removes them.
  const std::string expected =
      rule() + "\n" + " Orbisk File Areas" + std::string(13, ' ') + "Sysop: Example Sysop\n" +
      rule() + "\n" + " Area  Description" + std::string(23, ' ') + "Files" + std::string(12, ' ') +
      "Bytes\n" + rule() + "\n" + "   1   Area 1" + std::string(32, ' ') + "1" +
      std::string(13, ' ') + "1000\n" + "   2   Area 2" + std::string(32, ' ') + "1" +
      std::string(13, ' ') + "1000\n" + rule() + "\n" + std::string(13, ' ') +
      "Kembrix - The Orbisk Files Directory Lister - v" + KEMBRIX_PROJECT_VERSION + "\n" +
      std::string(10, ' ') + "Freeware for sysops: copy and share it freely. No warranty\n" +
      rule() + "\n";
  EXPECT_EQ(viewed({"--text", "--board-name", "Orbisk"}), expected);
}

TEST_F(KembrixListTest, SeveralPagesAreEveryScreenInTurn) {
  addAreas(30);  // pages of 14, 14 and 2 areas
  const std::string text = viewed({"--text"});
  for (int i = 1; i <= 30; ++i) {
    // The blank after the number keeps "Area 1" from being found in "Area 10".
    const std::string area = " Area " + std::to_string(i) + " ";
    EXPECT_NE(text.find(area), std::string::npos) << area;
  }
  std::size_t headers = 0;
  for (auto at = text.find("File Areas"); at != std::string::npos;
       at = text.find("File Areas", at + 1)) {
    ++headers;
  }
  // Each page repeats the heading, so 14 + 14 + 2 areas give three.
  EXPECT_EQ(headers, 3U);
  // The same list as a web page must have one block for each screen, which shows that both forms
  // split it alike.
  const std::string page = viewed({"--html", "--board-name", "Orbisk"});
  std::size_t screens = 0;
  for (auto at = page.find("<pre class=\"s\">"); at != std::string::npos;
       at = page.find("<pre class=\"s\">", at + 1)) {
    ++screens;
  }
  EXPECT_EQ(screens, 3U);
  EXPECT_NE(page.find("<title>Orbisk: dirs20.bbs</title>"), std::string::npos);
}

TEST_F(KembrixListTest, ALongNameAndOverflowedNumbersKeepTheirRows) {
  tree.addAreaWithFiles(10, "Shareware Utilities and Programs for DOS", "LONG", {"F.ZIP x"},
                        {{"F.ZIP", 5}});
  // 10000 is the first count with five digits. At 2 bytes for each entry the total is 20000.
  std::vector<std::string> entries(10000, "F.ZIP  the same file again");
  tree.addAreaWithFiles(10, "Many", "MANY", entries, {{"F.ZIP", 2}});
  const std::string text = viewed({"--text"});
  // The long name has a row to itself, and its numbers follow on the next row.
  EXPECT_NE(text.find("\n   1   Shareware Utilities and Programs for DOS\n" + std::string(53, ' ') +
                      "1" + std::string(16, ' ') + "5\n"),
            std::string::npos)
      << text;
  // The "%" comes with the count that is too wide. It ends two columns further right than the "1"
  // in the one-page test, yet the bytes still end in column 63, as they do there.
  EXPECT_NE(text.find("\n   2   Many" + std::string(31, ' ') + "%10000" + std::string(10, ' ') +
                      "20000\n"),
            std::string::npos)
      << text;
}

}  // namespace

}  // namespace kembrix
