#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host_result.h"

namespace kembrix {

// `other` is everything that is neither: a FIFO, a socket, a device, or a
// symbolic link itself when the call does not follow it.
enum class FileKind { regular, directory, other };

struct FileInfo {
  FileKind kind = FileKind::other;
  std::uint64_t size = 0;  // bytes; meaningful for regular files only
};

// A descriptor just opened, and what fstat on that descriptor says it is:
// never what a look-up said before the open, since the name may have changed
// in between.
struct OpenedDescriptor {
  int fd = -1;
  FileInfo info;
};

// The host's file system, reduced to the calls the program makes. Handles are
// host descriptors; every call reports the host's errno unchanged, so this
// layer can be replaced by a test double that fails any one call.
//
// Names are single host path components (or an absolute path for
// openDirectory); `dir` is a directory handle or currentDirectory(). A name
// holding a NUL byte names nothing (ENOENT): no host name holds one.
//
// Every open is close-on-exec and non-blocking, so a FIFO or a device that
// appears at a name never stops a run. A call interrupted by a signal
// reports EINTR; InterruptRetryingFileSystem is the one place that retries.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The directory that relative paths start from. Never closed.
  virtual int currentDirectory() = 0;
  // Opens a directory for walking through it (no read access needed).
  virtual HostResult<int> openDirectory(int dir, const std::string& name) = 0;
  // Kind and length of a name, following symbolic links.
  virtual HostResult<FileInfo> statAt(int dir, const std::string& name) = 0;
  // Kind and length of the name itself: a symbolic link is `other`.
  virtual HostResult<FileInfo> statEntryAt(int dir, const std::string& name) = 0;
  // All names of a directory except "." and "..", in no particular order.
  virtual HostResult<std::vector<std::string>> readDirectory(int dir) = 0;
  // Opens for reading; the non-blocking flag is cleared again for a
  // regular file.
  virtual HostResult<OpenedDescriptor> openForReading(int dir, const std::string& name) = 0;
  // Opens for writing, creating a missing file. Never follows a symbolic link
  // at the name (ELOOP) and never truncates; whatever the descriptor turns
  // out to be is the caller's to check (the flag is cleared for a regular file).
  virtual HostResult<OpenedDescriptor> openForWriting(int dir, const std::string& name) = 0;
  // Takes the exclusive advisory lock of an open file without waiting
  // (EWOULDBLOCK when another process holds it); the result is the errno, or 0.
  virtual int lockExclusive(int fd) = 0;
  // Cuts an open file to length 0; the result is the errno, or 0.
  virtual int truncate(int fd) = 0;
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
  HostResult<FileInfo> statEntryAt(int dir, const std::string& name) override {
    return target_.statEntryAt(dir, name);
  }
  HostResult<OpenedDescriptor> openForReading(int dir, const std::string& name) override {
    return target_.openForReading(dir, name);
  }
  HostResult<OpenedDescriptor> openForWriting(int dir, const std::string& name) override {
    return target_.openForWriting(dir, name);
  }
  int lockExclusive(int fd) override { return target_.lockExclusive(fd); }
  int truncate(int fd) override { return target_.truncate(fd); }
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

// Retries every call that a signal interrupted (EINTR), until it is done or
// refused for another reason. close is the exception: Linux has released the
// descriptor even then, so an interrupted close is a finished one. The real
// host is always used through one.
class InterruptRetryingFileSystem : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;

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

}  // namespace kembrix
