#include "testing/tree_run.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <stdexcept>

#include "app/run.h"

namespace kembrix {

#if defined(_WIN32)
namespace {
std::string topOf(const BbsTree& tree) {
  const std::u8string name = tree.top().u8string();
  return std::string(name.begin(), name.end());
}
}  // namespace

TreeFileSystem::TreeFileSystem(const BbsTree& tree) : HostFileSystem(topOf(tree)) {}

TreeFileSystem::~TreeFileSystem() = default;
#else
namespace {
int openTop(const BbsTree& tree) {
  int fd = ::open(tree.top().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open tree top");
  return fd;
}
}  // namespace

TreeFileSystem::TreeFileSystem(const BbsTree& tree) : HostFileSystem(openTop(tree)) {}

TreeFileSystem::~TreeFileSystem() { ::close(currentDirectory()); }
#endif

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
  std::string top = tree.top().string();
  run.exitStatus = runKembrix(
      argumentText, retrying, console, standardError, [&] { return top; }, plan,
      kTestHostPathRules);
  run.standardError = standardError.text;
  run.screen = console.screen();
  run.transcript = TranscriptScreen::transcript(run.screen);
  return run;
}

}  // namespace kembrix
