#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/file_system.h"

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
      std::unique_lock<std::mutex> lock(mutex_);
      blocked_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
    }
    return ForwardingFileSystem::openDirectory(dir, name);
  }

  void waitUntilBlocked() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return blocked_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::string name_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool blocked_ = false;
  bool released_ = false;
};

}  // namespace kembrix
