#include "platform/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kembrix {

// A listed file of 2 GiB or more, or a directory's 64-bit offsets, would be
// EOVERFLOW with 32-bit interfaces; the build sets _FILE_OFFSET_BITS=64.
static_assert(sizeof(off_t) == 8, "64-bit file offsets on every host");

namespace {

FileInfo infoFromStat(const struct stat& st) {
  FileInfo info;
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

HostResult<int> openChecked(int dir, const std::string& name, int flags, mode_t mode = 0) {
  if (namesNothing(name)) return HostResult<int>::failure(ENOENT);
  int fd = ::openat(dir, name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
  if (fd < 0) return HostResult<int>::failure(errno);
  return HostResult<int>::success(fd);
}

// What the new descriptor is, from fstat on it. A regular file goes back to
// blocking reads and writes; anything else keeps the flag, so a read or write
// on it can never wait. On a refusal the descriptor is closed again.
HostResult<OpenedDescriptor> describeOpened(int fd) {
  struct stat st;
  int err = 0;
  if (::fstat(fd, &st) != 0) {
    err = errno;
  } else if (S_ISREG(st.st_mode)) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) err = errno;
  }
  if (err != 0) {
    ::close(fd);
    return HostResult<OpenedDescriptor>::failure(err);
  }
  return HostResult<OpenedDescriptor>::success(OpenedDescriptor{fd, infoFromStat(st)});
}

HostResult<OpenedDescriptor> openDescribed(int dir, const std::string& name, int flags,
                                           mode_t mode = 0) {
  HostResult<int> fd = openChecked(dir, name, flags, mode);
  if (!fd.ok()) return HostResult<OpenedDescriptor>::failure(fd.error);
  return describeOpened(fd.value);
}

HostResult<FileInfo> statChecked(int dir, const std::string& name, int flags) {
  if (namesNothing(name)) return HostResult<FileInfo>::failure(ENOENT);
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, flags) != 0) return HostResult<FileInfo>::failure(errno);
  return HostResult<FileInfo>::success(infoFromStat(st));
}

}  // namespace

PosixFileSystem::PosixFileSystem() : base_(AT_FDCWD) {}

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
  if (!listing.ok()) return HostResult<std::vector<std::string>>::failure(listing.error);
  DIR* stream = ::fdopendir(listing.value);
  if (stream == nullptr) {
    int err = errno;
    ::close(listing.value);
    return HostResult<std::vector<std::string>>::failure(err);
  }
  std::vector<std::string> names;
  errno = 0;
  while (struct dirent* entry = ::readdir(stream)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
    errno = 0;
  }
  int err = errno;
  ::closedir(stream);
  if (err != 0) return HostResult<std::vector<std::string>>::failure(err);
  return HostResult<std::vector<std::string>>::success(std::move(names));
}

HostResult<OpenedDescriptor> PosixFileSystem::openForReading(int dir, const std::string& name) {
  return openDescribed(dir, name, O_RDONLY);
}

HostResult<OpenedDescriptor> PosixFileSystem::openForWriting(int dir, const std::string& name) {
  return openDescribed(dir, name, O_WRONLY | O_CREAT | O_NOFOLLOW, 0666);
}

int PosixFileSystem::lockExclusive(int fd) {
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

int PosixFileSystem::truncate(int fd) { return ::ftruncate(fd, 0) == 0 ? 0 : errno; }

HostResult<FileInfo> PosixFileSystem::statOpen(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return HostResult<FileInfo>::failure(errno);
  return HostResult<FileInfo>::success(infoFromStat(st));
}

HostResult<std::size_t> PosixFileSystem::readAt(int fd, std::uint64_t offset, char* buffer,
                                                std::size_t count) {
  // A positioned read can be repeated as a whole, so an interruption part
  // way through is simply reported.
  std::size_t done = 0;
  while (done < count) {
    ssize_t got = ::pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0) return HostResult<std::size_t>::failure(errno);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return HostResult<std::size_t>::success(done);
}

HostResult<std::size_t> PosixFileSystem::read(int fd, char* buffer, std::size_t count) {
  ssize_t got = ::read(fd, buffer, count);
  if (got < 0) return HostResult<std::size_t>::failure(errno);
  return HostResult<std::size_t>::success(static_cast<std::size_t>(got));
}

HostResult<std::size_t> PosixFileSystem::write(int fd, const char* data, std::size_t count) {
  // Stores everything it can. Once some bytes are stored, a refusal of the
  // rest shows as a short count (the disk is full, or the file-size limit is
  // reached); an interruption then goes on, since the stored part cannot be
  // handed back.
  std::size_t done = 0;
  while (done < count) {
    ssize_t put = ::write(fd, data + done, count - done);
    if (put < 0) {
      if (done > 0 && errno == EINTR) continue;
      if (done > 0) break;
      return HostResult<std::size_t>::failure(errno);
    }
    if (put == 0) break;
    done += static_cast<std::size_t>(put);
  }
  return HostResult<std::size_t>::success(done);
}

int PosixFileSystem::close(int fd) {
  // Linux releases the descriptor even when close reports an error, so it is
  // never retried.
  return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace kembrix
