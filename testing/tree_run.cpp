/*
 * Runs the program's entry point inside the test process on a given tree, with fakes standing in
 * for clock, breaks and screen unless the caller supplies a clock or breaks. The results are
 * gathered into a TreeRun after the run returns.
 */
#include "testing/tree_run.h"

#include "app/run.h"
#include "testing/host_paths.h"

namespace kembrix {

TreeFileSystem::TreeFileSystem(const BbsTree& tree)
    : OwnedHostFileSystem{fileSystemAt(hostPathText(tree.top()))}, ForwardingFileSystem(*host) {}

TreeRun runInTree(const BbsTree& tree, const std::string& argumentText, FileSystem* fs,
                  BreakSource* breaks, FakeClock* clock, const LookaheadPlan& plan) {
  TreeFileSystem treeFs(tree);
  FakeBreaks ownBreaks;
  FakeClock ownClock;
  NoScreen sink;
  TextConsole console(sink, clock ? *clock : ownClock,
                      breaks ? *breaks : static_cast<BreakSource&>(ownBreaks));
  TreeRun run;
  // As on the real host, interrupted calls are retried above the file system
  // under test.
  InterruptRetryingFileSystem retrying(fs ? *fs : treeFs);
  MemoryDiagnostics standardError;
  std::string top = hostPathText(tree.top());
  run.exitStatus = runKembrix(
      argumentText, retrying, console, standardError, [&] { return top; }, plan,
      testHost().pathRules);
  run.standardError = standardError.text;
  run.screen = console.screen();
  run.transcript = TranscriptScreen::transcript(run.screen);
  return run;
}

}  // namespace kembrix
