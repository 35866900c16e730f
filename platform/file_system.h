#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/host_result.h"

namespace kembrix {

// `other` is everything that is neither: a FIFO, a socket, a device, or a
// symbolic link itself when the call does not follow it.
enum class FileKind { regular, directory, other };

// Who owns a file and its permission bits, as the host keeps them.
struct FileOwnership {
  std::uint32_t user = 0;
  std::uint32_t group = 0;
  std::uint32_t mode = 0;  // permission bits only
};

struct FileInfo {
  FileKind kind = FileKind::other;
  std::uint64_t size = 0;  // bytes; meaningful for regular files only
  // Which file it is: two names or handles with equal values are one file.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  FileOwnership ownership;
  // The name itself is a symbolic link (only from statEntryAt, which does
  // not follow it; `kind` is then `other`).
  bool symbolicLink = false;

  bool sameFileAs(const FileInfo& other) const {
    return device == other.device && inode == other.inode;
  }
};

// A descriptor just opened, and what fstat on that descriptor says it is:
// never what a look-up said before the open, since the name may have changed
// in between.
struct OpenedDescriptor {
  int fd = -1;
  FileInfo info;
};

// Who holds an advisory lock on a file, as far as the host tells without
// opening it. `known` is false where the host keeps no such record (or it
// could not be read); the rest is then empty.
struct LockHolders {
  bool known = false;
  bool exclusive = false;      // someone holds the file locked for writing alone
  bool shared = false;         // someone holds a shared (reading) lock on it
  std::int64_t processId = 0;  // one holder's process, 0 where the host does not say
};

// The host's file system, reduced to the calls the program makes. Handles are
// host descriptors; every call reports a refusal as a HostError, so this
// layer can be replaced by a test double that fails any one call.
//
// Names are single host path components (or an absolute path for
// openDirectory); `dir` is a directory handle or currentDirectory(). A name
// holding a NUL byte names nothing (notFound): no host name holds one.
//
// Nothing but a regular file or a directory is ever opened: what a name
// reaches is learnt first without opening it, so a FIFO, a socket or a
// device (a terminal, a tape) is never opened, and no open can make a
// terminal the process's controlling one. A call interrupted by a signal
// reports HostError::interrupted; InterruptRetryingFileSystem is the one
// place that retries.
//
// A new call added here does not compile in any wrapper until the wrapper
// decides what it does with it: every wrapper implements the whole interface.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The directory that relative paths start from. Never closed.
  virtual int currentDirectory() = 0;
  // The user this process acts as on files: the owner of what it creates.
  virtual std::uint32_t runUser() = 0;
  // Who holds a lock on the file `file` describes (its device and inode).
  // Nothing is opened, so a file this process may not read is told too.
  virtual HostResult<LockHolders> lockHoldersOf(const FileInfo& file) = 0;
  // Opens a directory for walking through it (no read access needed).
  virtual HostResult<int> openDirectory(int dir, const std::string& name) = 0;
  // Kind and length of a name, following symbolic links.
  virtual HostResult<FileInfo> statAt(int dir, const std::string& name) = 0;
  // Kind and length of the name itself: a symbolic link is `other`.
  virtual HostResult<FileInfo> statEntryAt(int dir, const std::string& name) = 0;
  // All names of a directory except "." and "..", in no particular order.
  virtual HostResult<std::vector<std::string>> readDirectory(int dir) = 0;
  // Opens a regular file for reading, following symbolic links. Anything
  // else is not opened for reading: the handle then only holds the name's
  // place (its info says what it is) and is closed again by the caller.
  virtual HostResult<OpenedDescriptor> openForReading(int dir, const std::string& name) = 0;
  // Creates a new, empty regular file for writing that only its owner may
  // read or write. Never follows a symbolic link; a name that exists in any
  // form is `exists`.
  virtual HostResult<OpenedDescriptor> createExclusive(int dir, const std::string& name) = 0;
  // Whether this process may write the file at a name (not followed).
  // Nothing is opened.
  virtual HostStatus checkWritable(int dir, const std::string& name) = 0;
  // Takes the exclusive advisory lock of an open file without waiting
  // (`wouldBlock` when another process holds it).
  virtual HostStatus lockExclusive(int fd) = 0;
  // Gives an open file the owner, group and permission bits of `like`, as
  // far as this process may (a user who is not the superuser cannot give a
  // file away: the owner then stays, the rest is still given). Without
  // `like`, the permission bits a newly created file would get.
  virtual HostStatus giveOwnership(int fd, const FileOwnership* like) = 0;
  // Puts an open file's data and size on the disk.
  virtual HostStatus syncFile(int fd) = 0;
  // Puts a directory's names on the disk.
  virtual HostStatus syncDirectory(int dir) = 0;
  // Renames `from` to `to` inside one directory, replacing `to` whole in
  // one step.
  virtual HostStatus renameAt(int dir, const std::string& from, const std::string& to) = 0;
  // Removes a name (never a directory).
  virtual HostStatus removeAt(int dir, const std::string& name) = 0;
  virtual HostResult<FileInfo> statOpen(int fd) = 0;
  // Fills `buffer` from `offset`; fewer bytes only at the end of the file.
  virtual HostResult<std::size_t> readAt(int fd, std::uint64_t offset, std::span<char> buffer) = 0;
  // Reads up to buffer.size() bytes at the current position; 0 at the end.
  virtual HostResult<std::size_t> read(int fd, std::span<char> buffer) = 0;
  // Hands bytes to the host; the result counts the bytes it stored.
  virtual HostResult<std::size_t> write(int fd, std::span<const char> data) = 0;
  // Releases the handle in every case.
  virtual HostStatus close(int fd) = 0;
};

// Passes every call on to another file system; a test double derives from it
// and overrides just the calls it wants to change. The program's own
// wrappers do not: they implement FileSystem whole.
class ForwardingFileSystem : public FileSystem {
 public:
  explicit ForwardingFileSystem(FileSystem& target) : target_(target) {}

  int currentDirectory() override { return target_.currentDirectory(); }
  std::uint32_t runUser() override { return target_.runUser(); }
  HostResult<LockHolders> lockHoldersOf(const FileInfo& file) override {
    return target_.lockHoldersOf(file);
  }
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
  HostResult<OpenedDescriptor> createExclusive(int dir, const std::string& name) override {
    return target_.createExclusive(dir, name);
  }
  HostStatus checkWritable(int dir, const std::string& name) override {
    return target_.checkWritable(dir, name);
  }
  HostStatus lockExclusive(int fd) override { return target_.lockExclusive(fd); }
  HostStatus giveOwnership(int fd, const FileOwnership* like) override {
    return target_.giveOwnership(fd, like);
  }
  HostStatus syncFile(int fd) override { return target_.syncFile(fd); }
  HostStatus syncDirectory(int dir) override { return target_.syncDirectory(dir); }
  HostStatus renameAt(int dir, const std::string& from, const std::string& to) override {
    return target_.renameAt(dir, from, to);
  }
  HostStatus removeAt(int dir, const std::string& name) override {
    return target_.removeAt(dir, name);
  }
  HostResult<FileInfo> statOpen(int fd) override { return target_.statOpen(fd); }
  HostResult<std::size_t> readAt(int fd, std::uint64_t offset, std::span<char> buffer) override {
    return target_.readAt(fd, offset, buffer);
  }
  HostResult<std::size_t> read(int fd, std::span<char> buffer) override {
    return target_.read(fd, buffer);
  }
  HostResult<std::size_t> write(int fd, std::span<const char> data) override {
    return target_.write(fd, data);
  }
  HostStatus close(int fd) override { return target_.close(fd); }

 private:
  FileSystem& target_;
};

// Retries every call that a signal interrupted, until it is done or refused
// for another reason. close is the exception: the host has released the
// handle even then, so an interrupted close is a finished one. The real host
// is always used through one.
class InterruptRetryingFileSystem : public FileSystem {
 public:
  explicit InterruptRetryingFileSystem(FileSystem& target) : target_(target) {}

  int currentDirectory() override { return target_.currentDirectory(); }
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
  FileSystem& target_;
};

// Owns one open handle of a FileSystem. close() reports the host's refusal;
// the destructor closes quietly, for the way out of a failed run, and never
// throws. The FileSystem must outlive the handle.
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
  // Closes the handle, reporting the host's refusal.
  HostStatus close();

 private:
  void closeQuietly();

  FileSystem* fs_ = nullptr;
  int fd_ = -1;
};

}  // namespace kembrix
