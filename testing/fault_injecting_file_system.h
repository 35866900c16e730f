#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace kembrix {

// One host call as it reaches a FaultInjectingFileSystem, before it goes on.
struct HostCall {
  long number = 0;        // 1-based, in the order the calls were made
  std::string_view call;  // the member's name: "openForReading", "close", ...
  // The name a call on a name was given; for a call on a handle, the name
  // that handle was opened by through this file system ("" when it was not).
  std::string_view name;
};

// Counts every call and passes it on to `target`; the call numbered `failAt`
// (1-based) is refused with `error` instead. A write can also be made to
// store one byte less than it was given. Keeps the set of handles that are
// open through it, so a test can see that a run closed everything.
//
// It derives from FileSystem itself, not from ForwardingFileSystem: a call
// added to FileSystem does not compile here until it is counted, can be
// refused and, when it returns a handle, is tracked. currentDirectory() is
// the one member that is not counted: it hands back a handle the target
// already holds and makes no host call, so there is nothing to refuse.
class FaultInjectingFileSystem : public FileSystem {
 public:
  enum class Mode { refuse, shortWrite };

  explicit FaultInjectingFileSystem(FileSystem& target) : target_(target) {}

  void failCall(long failAt, HostError error, Mode mode = Mode::refuse) {
    failAt_ = failAt;
    error_ = error;
    mode_ = mode;
  }
  long calls() const { return calls_; }
  const std::set<int>& openHandles() const { return open_; }
  // The names of all calls so far, in order.
  const std::vector<std::string>& callLog() const { return log_; }
  // Runs before call `n` (1-based) goes on to the host, whether or not it is
  // refused: a test changes the tree there, between a look-up and an open.
  std::function<void(long n, const std::string& call)> beforeCall;
  // Runs just after beforeCall, with what the call was given.
  std::function<void(const HostCall& call)> onCall;

  int currentDirectory() override { return target_.currentDirectory(); }
  // Not counted either: it asks the host nothing.
  std::uint32_t runUser() override { return target_.runUser(); }
  HostResult<LockHolders> lockHoldersOf(const FileInfo& file) override;
  HostResult<int> openDirectory(int dir, const std::string& name) override;
  HostResult<FileInfo> statAt(int dir, const std::string& name) override;
  HostResult<FileInfo> statEntryAt(int dir, const std::string& name) override;
  HostResult<std::vector<std::string>> readDirectory(int dir) override;
  HostResult<OpenedDescriptor> openForReading(int dir, const std::string& name) override;
  HostResult<OpenedDescriptor> createExclusive(int dir, const std::string& name) override;
  HostStatus checkWritable(int dir, const std::string& name) override;
  HostStatus lockExclusive(int fd) override;
  HostStatus giveOwnership(int fd, const FileOwnership* like) override;
  HostStatus syncFile(int fd) override;
  HostStatus syncDirectory(int dir) override;
  HostStatus renameAt(int dir, const std::string& from, const std::string& to) override;
  HostStatus removeAt(int dir, const std::string& name) override;
  HostResult<FileInfo> statOpen(int fd) override;
  HostResult<std::size_t> readAt(int fd, std::uint64_t offset, std::span<char> buffer) override;
  HostResult<std::size_t> read(int fd, std::span<char> buffer) override;
  HostResult<std::size_t> write(int fd, std::span<const char> data) override;
  HostStatus close(int fd) override;

 private:
  // Counts a call on a name; true when this is the one to refuse.
  bool refuseNow(const char* call, const std::string& name);
  // Counts a call on a handle; true when this is the one to refuse.
  bool refuseNow(const char* call, int fd);
  HostResult<int> opened(HostResult<int> result, const std::string& name);
  HostResult<OpenedDescriptor> opened(HostResult<OpenedDescriptor> result, const std::string& name);

  FileSystem& target_;
  long failAt_ = 0;
  HostError error_ = HostError::none;
  Mode mode_ = Mode::refuse;
  long calls_ = 0;
  std::set<int> open_;
  std::map<int, std::string> openedBy_;  // each open handle's name
  std::vector<std::string> log_;
};

}  // namespace kembrix
