/*
 * Gives file access through plain int descriptors. A caller starts from currentDirectory(), passes
 * that descriptor and a name to the open and stat calls, and gives what they open back through
 * close().
 */
#pragma once

#include "platform/file_system.h"

// The host's real file system. Relative names start at `baseDirectory`
// (the process's current directory unless a test gives another handle).
class PosixFileSystem : public FileSystem {
 public:
  PosixFileSystem();
  // Only the number is kept: the class declares no destructor, so the handle is not closed with
  // the object.
  explicit PosixFileSystem(int baseDirectory) : base_(baseDirectory) {}

  int currentDirectory() override { return base_; }
  HostResult<int> openDirectory(int dir, const std::string& name) override;
  HostResult<FileInfo> statAt(int dir, const std::string& name) override;
  HostResult<std::vector<std::string>> readDirectory(int dir) override;
  HostResult<int> openForReading(int dir, const std::string& name) override;
  HostResult<int> createForWriting(int dir, const std::string& name) override;
  HostResult<FileInfo> statOpen(int fd) override;
  HostResult<std::size_t> readAt(int fd, std::uint64_t offset, char* buffer,
                                 std::size_t count) override;
  HostResult<std::size_t> read(int fd, char* buffer, std::size_t count) override;
  HostResult<std::size_t> write(int fd, const char* data, std::size_t count) override;
  int close(int fd) override;

 private:
  int base_;
};
