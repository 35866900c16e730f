#include "testing/tree_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "app/run.h"

namespace {
int openTop(const BbsTree& tree) {
  int fd = ::open(tree.top().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open tree top");
  return fd;
}
}  // namespace

TreeFileSystem::TreeFileSystem(const BbsTree& tree) : PosixFileSystem(openTop(tree)) {}

TreeFileSystem::~TreeFileSystem() { ::close(currentDirectory()); }

TreeRun runInTree(const BbsTree& tree, const std::string& argumentText, FileSystem* fs,
                  FakeBreaks* breaks, FakeClock* clock) {
  TreeFileSystem treeFs(tree);
  FakeBreaks ownBreaks;
  FakeClock ownClock;
  NoScreen sink;
  TextConsole console(sink, clock ? *clock : ownClock, breaks ? *breaks : ownBreaks);
  TreeRun run;
  MemoryDiagnostics standardError;
  run.exitStatus =
      runKembrix(argumentText, fs ? *fs : treeFs, console, standardError, tree.top().string());
  run.standardError = standardError.text;
  run.screen = console.screen();
  run.transcript = TranscriptScreen::transcript(run.screen);
  return run;
}
