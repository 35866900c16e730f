#pragma once

#include <stdexcept>

#include "platform/file_system.h"
#include "platform/posix/posix_file_system.h"
#include "testing/temporary_tree.h"

namespace kembrix {

// A temporary directory for one fuzzing process, with a handle on it that
// roots the real file system there: `PosixFileSystem fs(tree.fd())` sees the
// tree's files as a run's current directory. Files are rewritten for every
// input. The handle is closed before the directory is removed.
class FuzzTree : public TemporaryTree {
 public:
  FuzzTree() : TemporaryTree("kembrix-fuzz") {
    HostResult<int> opened = host_.openDirectory(host_.currentDirectory(), top().string());
    if (!opened.ok()) throw std::runtime_error("cannot open " + top().string());
    directory_ = FileHandle(host_, opened.value);
  }

  int fd() const { return directory_.fd(); }

 private:
  PosixFileSystem host_;
  FileHandle directory_;
};

}  // namespace kembrix
