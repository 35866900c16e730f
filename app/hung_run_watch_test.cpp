// A break while a host call hangs: the run is left behind in the call and
// ended from outside, with yesterday's list kept and no new file left.
#include "app/hung_run_watch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "app/run.h"
#include "testing/bbs_tree.h"
#include "testing/blocking_file_system.h"
#include "testing/fakes.h"
#include "testing/host_only.h"
#include "testing/tree_run.h"

namespace kembrix {

namespace {

std::vector<std::string> displayDirectoryNames(const BbsTree& tree) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(tree.path("BBS/display"))) {
    names.push_back(item.path().filename().string());
  }
  return names;
}

// Before: a break waited for the hung call (30-38 s on a share whose calls
// sleep); now the watch ends the run while the call still hangs.
TEST(HungRunWatch, ABreakWhileAHostCallHangsEndsTheRunAndKeepsYesterdaysList) {
  KEMBRIX_POSIX_ONLY(
      "Windows removes a file that the stuck run holds open only once it is closed; the "
      "Windows adapters decide how an abandoned run's new file goes");
  BbsTree tree;
  tree.makeStandardBbs("Sam");
  tree.addAreaWithFiles(10, "Games", "GAMES", {"DOOM.ZIP"}, {{"DOOM.ZIP", 10}});
  tree.addAreaWithFiles(10, "On a share", "SHARE", {"A.ZIP"}, {{"A.ZIP", 1}});
  tree.writeFile("BBS/display/dirs10.bbs", "yesterday's list");
  TreeFileSystem host(tree);
  BlockingFileSystem hanging(host, "SHARE");
  NewFileTracker tracker(hanging);
  FakeBreaks breaks;
  MemoryDiagnostics watchLines;
  std::atomic<bool> restored{false};
  std::promise<void> ended;
  HungRunWatch::Hooks hooks;
  hooks.breakCame = [&] { return breaks.pending(); };
  hooks.whatStopped = [] { return std::string("SIGINT (Ctrl+C)"); };
  hooks.restoreTerminal = [&] { restored = true; };
  hooks.endProcess = [&] { ended.set_value(); };
  HungRunWatch watch(tracker, watchLines, std::move(hooks));

  FakeClock clock;
  NoScreen sink;
  TextConsole console(sink, clock, breaks);
  MemoryDiagnostics runLines;
  const std::string top = tree.top().string();
  int status = -1;
  std::thread run([&] {
    status = runKembrix("10", tracker, console, runLines, [&] { return std::string(top); });
  });
  hanging.waitUntilBlocked();
  // The new list is begun before the areas are measured.
  EXPECT_EQ(displayDirectoryNames(tree).size(), 2u);
  breaks.pressed = true;
  ended.get_future().wait();

  EXPECT_TRUE(restored);
  EXPECT_EQ(watchLines.text,
            "kembrix: stopped by SIGINT (Ctrl+C) while a host call had not returned (a share "
            "that stopped answering?); the display file was left as it was\n");
  EXPECT_EQ(tree.displayFile("10"), "yesterday's list");
  EXPECT_EQ(displayDirectoryNames(tree), std::vector<std::string>{"dirs10.bbs"});

  // The call returns at last: the run left behind ends on the break as well,
  // and changes nothing more.
  hanging.release();
  run.join();
  watch.finish();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(tree.displayFile("10"), "yesterday's list");
  EXPECT_EQ(displayDirectoryNames(tree), std::vector<std::string>{"dirs10.bbs"});
}

// A run that acts on its break, or ends, is never ended from outside.
TEST(HungRunWatch, ARunThatEndsByItselfIsLeftAlone) {
  BbsTree tree;
  tree.makeStandardBbs("Sam");
  tree.addAreaWithFiles(10, "Games", "GAMES", {"DOOM.ZIP"}, {{"DOOM.ZIP", 10}});
  TreeFileSystem host(tree);
  NewFileTracker tracker(host);
  MemoryDiagnostics watchLines;
  std::atomic<bool> ended{false};
  HungRunWatch::Hooks hooks;
  hooks.breakCame = [] { return false; };
  hooks.whatStopped = [] { return std::string("SIGTERM"); };
  hooks.restoreTerminal = [] {};
  hooks.endProcess = [&] { ended = true; };
  {
    HungRunWatch watch(tracker, watchLines, std::move(hooks));
    FakeClock clock;
    NoScreen sink;
    FakeBreaks breaks;
    TextConsole console(sink, clock, breaks);
    MemoryDiagnostics runLines;
    const std::string top = tree.top().string();
    EXPECT_EQ(runKembrix("10", tracker, console, runLines, [&] { return std::string(top); }), 0);
    EXPECT_EQ(runLines.text, "");
  }
  EXPECT_FALSE(ended);
  EXPECT_EQ(watchLines.text, "");
  EXPECT_NE(tree.displayFile("10").find("Games"), std::string::npos);
  EXPECT_EQ(displayDirectoryNames(tree), std::vector<std::string>{"dirs10.bbs"});
}

}  // namespace

}  // namespace kembrix
