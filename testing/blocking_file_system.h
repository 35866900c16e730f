#pragma once

#include <condition_variable>
#include <string>

#include "platform/file_system.h"
#include "platform/mutex.h"

namespace kembrix {

// A host call that hangs, as on a share that stopped answering: opening the
// directory `name` (through this file system) blocks until release(), and
// every other call goes on at once. A test waits with waitUntilBlocked()
// until the run is stuck there. Safe to use from several threads.
class BlockingFileSystem : public ForwardingFileSystem {
 public:
  BlockingFileSystem(FileSystem& target, std::string name)
      : ForwardingFileSystem(target), name_(std::move(name)) {}

  HostResult<int> openDirectory(int dir, const std::string& name) override {
    if (name == name_) {
      MutexLock lock(mutex_);
      blocked_ = true;
      changed_.notify_all();
      while (!released_) lock.wait(changed_);
    }
    return ForwardingFileSystem::openDirectory(dir, name);
  }

  void waitUntilBlocked() {
    MutexLock lock(mutex_);
    while (!blocked_) lock.wait(changed_);
  }
  void release() {
    MutexLock lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::string name_;
  Mutex mutex_;
  std::condition_variable changed_;
  bool blocked_ KEMBRIX_GUARDED_BY(mutex_) = false;
  bool released_ KEMBRIX_GUARDED_BY(mutex_) = false;
};

}  // namespace kembrix
