#pragma once

#include "platform/file_system.h"

namespace kembrix {

// The host's real file system. Relative names start at `baseDirectory`
// (the process's current directory unless a test gives another handle).
// Each call is one attempt: EINTR is reported, and retried by the
// InterruptRetryingFileSystem that the program puts in front of it.
class PosixFileSystem : public FileSystem {
 public:
  PosixFileSystem();
  explicit PosixFileSystem(int baseDirectory);

  int currentDirectory() override { return base_; }
  HostResult<int> openDirectory(int dir, const std::string& name) override;
  HostResult<FileInfo> statAt(int dir, const std::string& name) override;
  HostResult<FileInfo> statEntryAt(int dir, const std::string& name) override;
  HostResult<std::vector<std::string>> readDirectory(int dir) override;
  HostResult<OpenedDescriptor> openForReading(int dir, const std::string& name) override;
  HostResult<OpenedDescriptor> createExclusive(int dir, const std::string& name) override;
  int checkWritable(int dir, const std::string& name) override;
  int lockExclusive(int fd) override;
  int giveOwnership(int fd, const FileOwnership* like) override;
  int syncFile(int fd) override;
  int syncDirectory(int dir) override;
  int renameAt(int dir, const std::string& from, const std::string& to) override;
  int removeAt(int dir, const std::string& name) override;
  HostResult<FileInfo> statOpen(int fd) override;
  HostResult<std::size_t> readAt(int fd, std::uint64_t offset, char* buffer,
                                 std::size_t count) override;
  HostResult<std::size_t> read(int fd, char* buffer, std::size_t count) override;
  HostResult<std::size_t> write(int fd, const char* data, std::size_t count) override;
  int close(int fd) override;

 private:
  int base_;
};

}  // namespace kembrix
