/*
 * Carries out file system calls on descriptors and on names relative to a directory handle, giving
 * back the value or the raw errno. A handle from openDirectory serves as `dir` for the calls that
 * take a name, and the caller closes the descriptors it receives. Opens, reads and writes
 * interrupted by a signal are repeated here.
 */
#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Only a regular file gets a size; a kind that is neither regular nor directory keeps FileInfo's
// defaults.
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

HostResult<int> openChecked(int dir, const std::string& name, int flags, mode_t mode = 0) {
  int fd;
  do {
    // O_CLOEXEC is set in the same call, so a program started by another thread cannot inherit the
    // descriptor in between.
    fd = ::openat(dir, name.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return HostResult<int>::failure(errno);
  return HostResult<int>::success(fd);
}

}  // namespace

PosixFileSystem::PosixFileSystem() : base_(AT_FDCWD) {}

HostResult<int> PosixFileSystem::openDirectory(int dir, const std::string& name) {
  // O_PATH needs no read permission on the directory itself; the handle serves for lookups but not
  // for listing.
  return openChecked(dir, name, O_PATH | O_DIRECTORY);
}

HostResult<FileInfo> PosixFileSystem::statAt(int dir, const std::string& name) {
  struct stat st;
  // Flag 0 follows a symbolic link, so the target is described.
  if (::fstatat(dir, name.c_str(), &st, 0) != 0) return HostResult<FileInfo>::failure(errno);
  return HostResult<FileInfo>::success(infoFromStat(st));
}

HostResult<std::vector<std::string>> PosixFileSystem::readDirectory(int dir) {
  // The walking handle may lack read access; listing needs a handle of its own.
  HostResult<int> listing = openChecked(dir, ".", O_RDONLY | O_DIRECTORY);
  if (!listing.ok()) return HostResult<std::vector<std::string>>::failure(listing.error);
  DIR* stream = ::fdopendir(listing.value);
  if (stream == nullptr) {
    // Kept before close can overwrite it; after a failed fdopendir the descriptor is still ours to
    // close.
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
    // readdir returns null both at the end and on an error, told apart only by errno, which
    // emplace_back may have changed.
    errno = 0;
  }
  int err = errno;
  ::closedir(stream);
  if (err != 0) return HostResult<std::vector<std::string>>::failure(err);
  return HostResult<std::vector<std::string>>::success(std::move(names));
}

HostResult<int> PosixFileSystem::openForReading(int dir, const std::string& name) {
  return openChecked(dir, name, O_RDONLY);
}

HostResult<int> PosixFileSystem::createForWriting(int dir, const std::string& name) {
  // An existing file is emptied; a new one gets 0666 less the umask, for example 0644 under 022.
  return openChecked(dir, name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
}

HostResult<FileInfo> PosixFileSystem::statOpen(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return HostResult<FileInfo>::failure(errno);
  return HostResult<FileInfo>::success(infoFromStat(st));
}

HostResult<std::size_t> PosixFileSystem::readAt(int fd, std::uint64_t offset, char* buffer,
                                                std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t got = ::pread(fd, buffer + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return HostResult<std::size_t>::failure(errno);
    }
    // End of file: 10 bytes asked for at offset 4 of an 8-byte file give 4, not a failure.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return HostResult<std::size_t>::success(done);
}

HostResult<std::size_t> PosixFileSystem::read(int fd, char* buffer, std::size_t count) {
  ssize_t got;
  do {
    got = ::read(fd, buffer, count);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return HostResult<std::size_t>::failure(errno);
  return HostResult<std::size_t>::success(static_cast<std::size_t>(got));
}

// One write may take fewer bytes than offered; the returned count tells the caller where to go on.
HostResult<std::size_t> PosixFileSystem::write(int fd, const char* data, std::size_t count) {
  ssize_t put;
  do {
    put = ::write(fd, data, count);
  } while (put < 0 && errno == EINTR);
  if (put < 0) return HostResult<std::size_t>::failure(errno);
  return HostResult<std::size_t>::success(static_cast<std::size_t>(put));
}

// Returns 0 or the errno value itself, not -1.
int PosixFileSystem::close(int fd) {
  // Linux releases the descriptor even when close reports an error, so it is
  // never retried.
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}
