#include "platform/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/host_error.h"

namespace kembrix {

// A listed file of 2 GiB or more, or a directory's 64-bit offsets, would be
// EOVERFLOW with 32-bit interfaces; the build sets _FILE_OFFSET_BITS=64.
static_assert(sizeof(off_t) == 8, "64-bit file offsets on every host");

namespace {

FileInfo infoFromStat(const struct stat& st) {
  FileInfo info;
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.inode = static_cast<std::uint64_t>(st.st_ino);
  info.ownership.user = static_cast<std::uint32_t>(st.st_uid);
  info.ownership.group = static_cast<std::uint32_t>(st.st_gid);
  info.ownership.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
  info.symbolicLink = S_ISLNK(st.st_mode);
  if (S_ISREG(st.st_mode)) {
    info.kind = FileKind::regular;
    info.size = static_cast<std::uint64_t>(st.st_size);
  } else if (S_ISDIR(st.st_mode)) {
    info.kind = FileKind::directory;
  }
  return info;
}

// The C calls end a name at its first NUL; such a name must name nothing
// rather than the shorter name before the NUL.
bool namesNothing(const std::string& name) { return name.find('\0') != std::string::npos; }

// Every open: close-on-exec, never waiting (a FIFO or a device that appears
// at a name never stops a run), and never taking a terminal as the
// process's controlling one.
HostResult<int> openChecked(int dir, const std::string& name, int flags, mode_t mode = 0) {
  if (namesNothing(name)) return HostResult<int>::failure(HostError::notFound);
  int fd = ::openat(dir, name.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) return refusedWith<int>(errno);
  return HostResult<int>::success(fd);
}

// The mode bits a newly created file gets: 0666 less the umask. The umask
// can only be read by setting it, so it is read once, before any worker
// thread could create anything (no thread of the run ever does).
mode_t newFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// Takes a regular file just opened back to blocking reads and writes.
// F_SETFL sets only the file status flags (O_APPEND, O_NONBLOCK and their
// like); no open of ours gives any of them but O_NONBLOCK, so setting none
// clears that one alone and needs no F_GETFL first.
int clearNonBlocking(int fd) { return ::fcntl(fd, F_SETFL, 0) == 0 ? 0 : errno; }

// What the new descriptor is, from fstat on it. A regular file goes back to
// blocking reads and writes; anything else keeps the flag, so a read or write
// on it can never wait. On a refusal the descriptor is closed again.
HostResult<OpenedDescriptor> describeOpened(int fd) {
  struct stat st;
  int err = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (S_ISREG(st.st_mode)) {
    err = clearNonBlocking(fd);
  }
  if (err != 0) {
    ::close(fd);
    return refusedWith<OpenedDescriptor>(err);
  }
  return HostResult<OpenedDescriptor>::success(OpenedDescriptor{fd, infoFromStat(st)});
}

HostResult<OpenedDescriptor> openDescribed(int dir, const std::string& name, int flags,
                                           mode_t mode = 0) {
  HostResult<int> fd = openChecked(dir, name, flags, mode);
  if (!fd.ok()) return HostResult<OpenedDescriptor>::failureOf(fd);
  return describeOpened(fd.value);
}

// Opens again, by its name, the regular file that an O_PATH handle holds,
// for a host without the kernel's /proc: the name must still reach the same
// file, and what it reaches is described from the new descriptor.
HostResult<OpenedDescriptor> reopenByName(const struct stat& held, int dir,
                                          const std::string& name) {
  HostResult<int> again = openChecked(dir, name, O_RDONLY);
  if (!again.ok()) return HostResult<OpenedDescriptor>::failureOf(again);
  struct stat now;
  if (::fstat(again.value, &now) != 0 || now.st_dev != held.st_dev || now.st_ino != held.st_ino) {
    ::close(again.value);
    // The name went elsewhere: gone.
    return HostResult<OpenedDescriptor>::failure(HostError::notFound);
  }
  return describeOpened(again.value);
}

// The magic number of the kernel's process file system (PROC_SUPER_MAGIC).
constexpr long kProcFileSystem = 0x9fa0;

// The kernel's process file system at /proc, as a handle that opens
// nothing, or -1 when there is none or what is there is not the kernel's:
// its descriptor entries alone are known to reach the very file a
// descriptor holds. Without it (whatever the reason) a file is reopened by
// its name and checked to be the same file, at two more calls.
int openProcessFileSystem() {
  const int fd = ::open("/proc", O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct statfs on;
  if (::fstatfs(fd, &on) != 0 || static_cast<long>(on.f_type) != kProcFileSystem) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Every name of the directory open at `fd` but "." and "..", read from the
// kernel in large blocks. The C library's directory stream would first ask
// fstat and the descriptor's flags of a handle just opened as a directory,
// two calls for every directory read.
HostResult<std::vector<std::string>> namesIn(int fd) {
  std::vector<std::string> names;
  alignas(struct dirent64) char block[32768];
  for (;;) {
    const ssize_t got = ::getdents64(fd, block, sizeof block);
    if (got < 0) return refusedWith<std::vector<std::string>>(errno);
    if (got == 0) break;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(block + at);
      const std::string_view name(entry->d_name);
      if (name != "." && name != "..") names.emplace_back(name);
      at += entry->d_reclen;
    }
  }
  return HostResult<std::vector<std::string>>::success(std::move(names));
}

// The whole of a file in /proc, which gives its length as 0.
HostResult<std::string> readProcFile(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return refusedWith<std::string>(errno);
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      const int err = errno;
      ::close(fd);
      return refusedWith<std::string>(err);
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return HostResult<std::string>::success(std::move(text));
}

std::vector<std::string_view> wordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(line.find(' ', start), line.size());
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

std::string hexPair(unsigned value) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  if (text.size() < 2) text.insert(text.begin(), '0');
  return text;
}

// The kernel's list of locks names each file "MAJOR:MINOR:INODE", the device
// numbers in hexadecimal of at least two digits; a lock waiting for another
// ("1: -> FLOCK ...") holds nothing yet, and a lease is not a lock of ours.
LockHolders holdersIn(std::string_view locks, const FileInfo& file) {
  const auto device = static_cast<dev_t>(file.device);
  const std::string key =
      hexPair(major(device)) + ":" + hexPair(minor(device)) + ":" + std::to_string(file.inode);
  LockHolders holders;
  holders.known = true;
  while (!locks.empty()) {
    const std::size_t end = std::min(locks.find('\n'), locks.size());
    const std::vector<std::string_view> words = wordsOf(locks.substr(0, end));
    locks.remove_prefix(std::min(end + 1, locks.size()));
    // "N:", kind, "ADVISORY", READ or WRITE, pid, file, start, end.
    if (words.size() < 6 || words[1] == "->" || words[1] == "LEASE" || words[5] != key) continue;
    const bool writing = words[3] == "WRITE";
    (writing ? holders.exclusive : holders.shared) = true;
    std::int64_t pid = 0;
    for (char c : words[4]) {
      if (c < '0' || c > '9') {
        pid = 0;  // -1: a lock of an open file description, which no process owns
        break;
      }
      pid = pid * 10 + (c - '0');
    }
    if (pid != 0 && (holders.processId == 0 || writing)) holders.processId = pid;
  }
  return holders;
}

HostResult<FileInfo> statChecked(int dir, const std::string& name, int flags) {
  if (namesNothing(name)) return HostResult<FileInfo>::failure(HostError::notFound);
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, flags) != 0) return refusedWith<FileInfo>(errno);
  return HostResult<FileInfo>::success(infoFromStat(st));
}

// Opens for reading the regular file that the O_PATH handle `pathFd` holds,
// through the handle itself, so the name cannot be swapped in between: the
// kernel's entry for a descriptor reaches the very file the descriptor
// holds, so what fstat said of the handle is what is opened, and it is not
// asked again. `proc` is the kernel's process file system; where the host
// has none (-1), the name is opened again and must still be the same file.
HostResult<OpenedDescriptor> reopenForReading(int proc, int pathFd, const struct stat& held,
                                              int dir, const std::string& name) {
  if (proc < 0) return reopenByName(held, dir, name);
  // "self" is looked up at every open, so a forked child reaches its own
  // descriptors. Non-blocking like every open: a file under another
  // program's lease is refused at once (EWOULDBLOCK) instead of waiting for
  // the lease to break.
  const std::string entry = "self/fd/" + std::to_string(pathFd);
  const int fd = ::openat(proc, entry.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return reopenByName(held, dir, name);
    return refusedWith<OpenedDescriptor>(errno);
  }
  if (const int err = clearNonBlocking(fd); err != 0) {
    ::close(fd);
    return refusedWith<OpenedDescriptor>(err);
  }
  return HostResult<OpenedDescriptor>::success(OpenedDescriptor{fd, infoFromStat(held)});
}

}  // namespace

PosixFileSystem::PosixFileSystem() : PosixFileSystem(AT_FDCWD) {}

PosixFileSystem::PosixFileSystem(int baseDirectory)
    : base_(baseDirectory), proc_(openProcessFileSystem()) {
  newFileMode();
}

PosixFileSystem::~PosixFileSystem() {
  if (proc_ >= 0) ::close(proc_);
}

std::uint32_t PosixFileSystem::runUser() { return static_cast<std::uint32_t>(::geteuid()); }

HostResult<LockHolders> PosixFileSystem::lockHoldersOf(const FileInfo& file) {
  HostResult<std::string> locks = readProcFile("/proc/locks");
  if (!locks.ok() && locks.error == HostError::interrupted) {
    return HostResult<LockHolders>::failureOf(locks);
  }
  // Without /proc the host keeps its locks to itself.
  if (!locks.ok()) return HostResult<LockHolders>::success(LockHolders{});
  return HostResult<LockHolders>::success(holdersIn(locks.value, file));
}

HostResult<int> PosixFileSystem::openDirectory(int dir, const std::string& name) {
  return openChecked(dir, name, O_PATH | O_DIRECTORY);
}

HostResult<FileInfo> PosixFileSystem::statAt(int dir, const std::string& name) {
  return statChecked(dir, name, 0);
}

HostResult<FileInfo> PosixFileSystem::statEntryAt(int dir, const std::string& name) {
  return statChecked(dir, name, AT_SYMLINK_NOFOLLOW);
}

HostResult<std::vector<std::string>> PosixFileSystem::readDirectory(int dir) {
  // The walking handle may lack read access; listing needs a handle of its own.
  HostResult<int> listing = openChecked(dir, ".", O_RDONLY | O_DIRECTORY);
  if (!listing.ok()) return HostResult<std::vector<std::string>>::failureOf(listing);
  HostResult<std::vector<std::string>> names = namesIn(listing.value);
  ::close(listing.value);
  return names;
}

HostResult<OpenedDescriptor> PosixFileSystem::openForReading(int dir, const std::string& name) {
  // The kind first, on a handle that opens nothing: a FIFO, a socket or a
  // device is then never opened at all.
  HostResult<int> path = openChecked(dir, name, O_PATH);
  if (!path.ok()) return HostResult<OpenedDescriptor>::failureOf(path);
  struct stat held;
  if (::fstat(path.value, &held) != 0) {
    const int err = errno;
    ::close(path.value);
    return refusedWith<OpenedDescriptor>(err);
  }
  if (!S_ISREG(held.st_mode)) {
    return HostResult<OpenedDescriptor>::success(OpenedDescriptor{path.value, infoFromStat(held)});
  }
  HostResult<OpenedDescriptor> file = reopenForReading(proc_, path.value, held, dir, name);
  ::close(path.value);
  return file;
}

HostResult<OpenedDescriptor> PosixFileSystem::createExclusive(int dir, const std::string& name) {
  return openDescribed(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
}

HostStatus PosixFileSystem::checkWritable(int dir, const std::string& name) {
  if (namesNothing(name)) return HostStatus::failure(HostError::notFound);
  return statusOf(::faccessat(dir, name.c_str(), W_OK, AT_EACCESS));
}

HostStatus PosixFileSystem::lockExclusive(int fd) {
  return statusOf(::flock(fd, LOCK_EX | LOCK_NB));
}

HostStatus PosixFileSystem::giveOwnership(int fd, const FileOwnership* like) {
  mode_t mode = newFileMode();
  if (like != nullptr) {
    // Only the superuser gives a file away; anyone may keep it in a group
    // of their own. Whatever cannot be given stays as it is.
    if (::fchown(fd, like->user, like->group) != 0) {
      if (errno != EPERM) return refusedWith<Done>(errno);
      if (::fchown(fd, static_cast<uid_t>(-1), like->group) != 0 && errno != EPERM) {
        return refusedWith<Done>(errno);
      }
    }
    // Permission bits only: a set-user or set-group bit is never passed on.
    mode = static_cast<mode_t>(like->mode & 01777);
  }
  return statusOf(::fchmod(fd, mode));
}

HostStatus PosixFileSystem::syncFile(int fd) { return statusOf(::fsync(fd)); }

HostStatus PosixFileSystem::syncDirectory(int dir) {
  // The walking handle opens nothing; syncing needs a handle that reads.
  HostResult<int> listing = openChecked(dir, ".", O_RDONLY | O_DIRECTORY);
  if (!listing.ok()) return HostStatus::failureOf(listing);
  HostStatus synced = statusOf(::fsync(listing.value));
  ::close(listing.value);
  // A file system that cannot sync a directory keeps its names as it can.
  if (synced.error == HostError::invalidArgument) return HostStatus::success({});
  return synced;
}

HostStatus PosixFileSystem::renameAt(int dir, const std::string& from, const std::string& to) {
  if (namesNothing(from) || namesNothing(to)) return HostStatus::failure(HostError::notFound);
  return statusOf(::renameat(dir, from.c_str(), dir, to.c_str()));
}

HostStatus PosixFileSystem::removeAt(int dir, const std::string& name) {
  if (namesNothing(name)) return HostStatus::failure(HostError::notFound);
  return statusOf(::unlinkat(dir, name.c_str(), 0));
}

HostResult<FileInfo> PosixFileSystem::statOpen(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return refusedWith<FileInfo>(errno);
  return HostResult<FileInfo>::success(infoFromStat(st));
}

HostResult<std::size_t> PosixFileSystem::readAt(int fd, std::uint64_t offset,
                                                std::span<char> buffer) {
  // A positioned read can be repeated as a whole, so an interruption part
  // way through is simply reported.
  std::size_t done = 0;
  while (done < buffer.size()) {
    ssize_t got =
        ::pread(fd, buffer.data() + done, buffer.size() - done, static_cast<off_t>(offset + done));
    if (got < 0) return refusedWith<std::size_t>(errno);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return HostResult<std::size_t>::success(done);
}

HostResult<std::size_t> PosixFileSystem::read(int fd, std::span<char> buffer) {
  ssize_t got = ::read(fd, buffer.data(), buffer.size());
  if (got < 0) return refusedWith<std::size_t>(errno);
  return HostResult<std::size_t>::success(static_cast<std::size_t>(got));
}

HostResult<std::size_t> PosixFileSystem::write(int fd, std::span<const char> data) {
  // Stores everything it can. Once some bytes are stored, a refusal of the
  // rest shows as a short count (the disk is full, or the file-size limit is
  // reached); an interruption then goes on, since the stored part cannot be
  // handed back.
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t put = ::write(fd, data.data() + done, data.size() - done);
    if (put < 0) {
      if (done > 0 && errno == EINTR) continue;
      if (done > 0) break;
      return refusedWith<std::size_t>(errno);
    }
    if (put == 0) break;
    done += static_cast<std::size_t>(put);
  }
  return HostResult<std::size_t>::success(done);
}

HostStatus PosixFileSystem::close(int fd) {
  // Linux releases the descriptor even when close reports an error, so it is
  // never retried.
  return statusOf(::close(fd));
}

}  // namespace kembrix
