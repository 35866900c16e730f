#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

// Forwards every call and counts them; the call numbered `failAt` (1-based)
// is refused with `errnoValue` instead. A write can also be made to store
// one byte less than it was given. Keeps the set of handles that are open
// through it, so a test can see that a run closed everything.
class FaultInjectingFileSystem : public ForwardingFileSystem {
 public:
  enum class Mode { refuse, shortWrite };

  explicit FaultInjectingFileSystem(FileSystem& target) : ForwardingFileSystem(target) {}

  void failCall(long failAt, int errnoValue, Mode mode = Mode::refuse) {
    failAt_ = failAt;
    errno_ = errnoValue;
    mode_ = mode;
  }
  long calls() const { return calls_; }
  const std::set<int>& openHandles() const { return open_; }
  // The names of all calls so far, in order.
  const std::vector<std::string>& callLog() const { return log_; }
  // Runs before call `n` (1-based) goes on to the host, whether or not it is
  // refused: a test changes the tree there, between a look-up and an open.
  std::function<void(long n, const std::string& call)> beforeCall;

  HostResult<int> openDirectory(int dir, const std::string& name) override;
  HostResult<FileInfo> statAt(int dir, const std::string& name) override;
  HostResult<FileInfo> statEntryAt(int dir, const std::string& name) override;
  HostResult<std::vector<std::string>> readDirectory(int dir) override;
  HostResult<OpenedDescriptor> openForReading(int dir, const std::string& name) override;
  HostResult<OpenedDescriptor> openForWriting(int dir, const std::string& name) override;
  int lockExclusive(int fd) override;
  int truncate(int fd) override;
  HostResult<FileInfo> statOpen(int fd) override;
  HostResult<std::size_t> readAt(int fd, std::uint64_t offset, char* buffer,
                                 std::size_t count) override;
  HostResult<std::size_t> read(int fd, char* buffer, std::size_t count) override;
  HostResult<std::size_t> write(int fd, const char* data, std::size_t count) override;
  int close(int fd) override;

 private:
  // Counts a call; true when this is the one to refuse.
  bool refuseNow(const char* name);
  HostResult<int> opened(HostResult<int> result);
  HostResult<OpenedDescriptor> opened(HostResult<OpenedDescriptor> result);

  long failAt_ = 0;
  int errno_ = 0;
  Mode mode_ = Mode::refuse;
  long calls_ = 0;
  std::set<int> open_;
  std::vector<std::string> log_;
};
