#pragma once

#include <memory>
#include <string>

#include "areas/area_lookahead.h"
#include "console/terminal_screen.h"
#include "platform/file_system.h"
#include "platform/test_host.h"
#include "testing/bbs_tree.h"
#include "testing/fakes.h"

namespace kembrix {

// The host file system a TreeFileSystem owns; a base of its own so that it
// is made before the forwarding that uses it.
struct OwnedHostFileSystem {
  std::unique_ptr<FileSystem> host;
};

// The real file system of the host the tests run on, with a tree's top as
// its current directory. Lives no longer than the tree.
class TreeFileSystem : private OwnedHostFileSystem, public ForwardingFileSystem {
 public:
  explicit TreeFileSystem(const BbsTree& tree);
  TreeFileSystem(const TreeFileSystem&) = delete;
  TreeFileSystem& operator=(const TreeFileSystem&) = delete;
};

// A whole run in this process on a tree: fake clock, no terminal, the screen
// model kept for the test to read.
struct TreeRun {
  Screen screen;
  std::string transcript;     // the screen as the plain-text back end prints it
  std::string standardError;  // what the run wrote there, after the console closed
  int exitStatus = -1;
};

// Runs on `fs` when given (a wrapper around the tree's file system), else on
// the tree's own file system. One thread unless `plan` says otherwise: a
// wrapper that counts or fails calls by their order is for that mode only,
// and one given with a plan of threads must be safe to call from several.
TreeRun runInTree(const BbsTree& tree, const std::string& argumentText, FileSystem* fs = nullptr,
                  BreakSource* breaks = nullptr, FakeClock* clock = nullptr,
                  const LookaheadPlan& plan = LookaheadPlan::oneThread());

}  // namespace kembrix
