#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host_result.h"

enum class FileKind { regular, directory, other };

struct FileInfo {
  FileKind kind = FileKind::other;
  std::uint64_t size = 0;  // bytes; meaningful for regular files only
};

// The host's file system, reduced to the calls the program makes. Handles are
// host descriptors; every call reports the host's errno unchanged, so this
// layer can be replaced by a test double that fails any one call.
//
// Names are single host path components (or an absolute path for
// openDirectory); `dir` is a directory handle or currentDirectory().
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The directory that relative paths start from. Never closed.
  virtual int currentDirectory() = 0;
  // Opens a directory for walking through it (no read access needed).
  virtual HostResult<int> openDirectory(int dir, const std::string& name) = 0;
  // Kind and length of a name, following symbolic links.
  virtual HostResult<FileInfo> statAt(int dir, const std::string& name) = 0;
  // All names of a directory except "." and "..", in no particular order.
  virtual HostResult<std::vector<std::string>> readDirectory(int dir) = 0;
  virtual HostResult<int> openForReading(int dir, const std::string& name) = 0;
  // Creates or truncates an ordinary file for writing.
  virtual HostResult<int> createForWriting(int dir, const std::string& name) = 0;
  virtual HostResult<FileInfo> statOpen(int fd) = 0;
  // Reads up to `count` bytes at `offset`; fewer only at the end of the file.
  virtual HostResult<std::size_t> readAt(int fd, std::uint64_t offset, char* buffer,
                                         std::size_t count) = 0;
  // Reads up to `count` bytes at the current position; 0 at the end.
  virtual HostResult<std::size_t> read(int fd, char* buffer, std::size_t count) = 0;
  // Hands bytes to the host; the result counts the bytes it stored.
  virtual HostResult<std::size_t> write(int fd, const char* data, std::size_t count) = 0;
  // Releases the handle in every case; the result is the errno, or 0.
  virtual int close(int fd) = 0;
};

// Passes every call on to another file system; a test double derives from it
// and overrides just the calls it wants to change.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& target) : target_(target) {}

  int currentDirectory() override { return target_.currentDirectory(); }
  HostResult<int> openDirectory(int dir, const std::string& name) override {
    return target_.openDirectory(dir, name);
  }
  HostResult<FileInfo> statAt(int dir, const std::string& name) override {
    return target_.statAt(dir, name);
  }
  HostResult<std::vector<std::string>> readDirectory(int dir) override {
    return target_.readDirectory(dir);
  }
  HostResult<int> openForReading(int dir, const std::string& name) override {
    return target_.openForReading(dir, name);
  }
  HostResult<int> createForWriting(int dir, const std::string& name) override {
    return target_.createForWriting(dir, name);
  }
  HostResult<FileInfo> statOpen(int fd) override { return target_.statOpen(fd); }
  HostResult<std::size_t> readAt(int fd, std::uint64_t offset, char* buffer,
                                 std::size_t count) override {
    return target_.readAt(fd, offset, buffer, count);
  }
  HostResult<std::size_t> read(int fd, char* buffer, std::size_t count) override {
    return target_.read(fd, buffer, count);
  }
  HostResult<std::size_t> write(int fd, const char* data, std::size_t count) override {
    return target_.write(fd, data, count);
  }
  int close(int fd) override { return target_.close(fd); }

 protected:
  FileSystem& target() { return target_; }

 private:
  FileSystem& target_;
};

// Owns one open handle of a FileSystem. close() reports the host's error;
// the destructor closes quietly, for the way out of a failed run.
class FileHandle {
 public:
  FileHandle() = default;
  FileHandle(FileSystem& fs, int fd) : fs_(&fs), fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle();

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Closes the handle; returns the host's errno, or 0.
  int close();

 private:
  FileSystem* fs_ = nullptr;
  int fd_ = -1;
};
