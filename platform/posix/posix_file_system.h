#pragma once

#include "platform/file_system.h"

namespace kembrix {

// The host's real file system. Relative names start at `baseDirectory`
// (the process's current directory unless a test gives another handle).
// Each call is one attempt: an interruption is reported, and retried by the
// InterruptRetryingFileSystem that the program puts in front of it. Every
// errno it meets is translated by hostErrorFromErrno. Safe to use from
// several threads at once. Owns one descriptor of its own for its whole
// life: the kernel's process file system, through whose descriptor entries
// a regular file is opened for reading.
class PosixFileSystem : public FileSystem {
 public:
  PosixFileSystem();
  explicit PosixFileSystem(int baseDirectory);
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;
  ~PosixFileSystem() override;

  int currentDirectory() override { return base_; }
  std::uint32_t runUser() override;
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
  int base_;
  // The kernel's process file system (/proc), held from construction to
  // destruction; -1 when the host has none.
  int proc_;
};

}  // namespace kembrix
