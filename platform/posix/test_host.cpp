/*
 * Gives tests a file system that starts at a chosen directory, fresh temporary directories, and
 * facts about files and the process. The file system is a PosixFileSystem whose base handle
 * belongs to the object; the counts come from listing /proc. Failing to open or make a directory
 * throws, while a failed lookup yields nothing or zero.
 */
#include "platform/test_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "platform/posix/posix_file_system.h"

namespace kembrix {

namespace {

// The real file system on a directory handle of its own, closed with it.
class FileSystemAtTop : public PosixFileSystem {
 public:
  explicit FileSystemAtTop(int top) : PosixFileSystem(top) {}
  // This body runs before the base destructor, so currentDirectory() still returns the handle.
  ~FileSystemAtTop() override { ::close(currentDirectory()); }
  FileSystemAtTop(const FileSystemAtTop&) = delete;
  FileSystemAtTop& operator=(const FileSystemAtTop&) = delete;
};

// Entries of a directory of /proc, "." and ".." left out.
std::size_t entriesIn(const char* directory) {
  DIR* listing = ::opendir(directory);
  if (listing == nullptr) return 0;
  std::size_t count = 0;
  while (const struct dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") ++count;
  }
  ::closedir(listing);
  return count;
}

}  // namespace

const TestHost& testHost() {
  static const TestHost host{kPosixPathRules, false, true, true};
  return host;
}

std::unique_ptr<FileSystem> fileSystemAt(const std::string& top) {
  const int fd = ::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + top);
  return std::make_unique<FileSystemAtTop>(fd);
}

std::string makeFreshDirectory(const std::string& stem) {
  std::string pattern = stem + "-XXXXXX";
  // mkdtemp replaces the six X's in place, so pattern becomes the created name.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  return pattern;
}

std::optional<NameChange> lastChangeOf(const std::string& path) {
  struct stat st {};
  // lstat does not follow a symbolic link, so a link gives its own time and counts as not regular.
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return NameChange{
      static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
      S_ISREG(st.st_mode)};
}

// The count includes the descriptor that opendir itself holds: with only 0, 1 and 2 open it is 4.
std::size_t openHandleCount() { return entriesIn("/proc/self/fd"); }

std::size_t threadCount() { return entriesIn("/proc/self/task"); }

bool readsEveryFile() { return ::geteuid() == 0; }

}  // namespace kembrix
