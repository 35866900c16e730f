#include "platform/posix/posix_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace kembrix {

namespace {

// Before: a database name pointing at a terminal was opened without
// O_NOCTTY, so a run without a terminal of its own (as a service starts it)
// took that one, and a Ctrl+\ typed there killed it. Now a terminal, like
// every device, is never opened at all: only its kind is learnt.
TEST(PosixFileSystem, ATerminalAtANameIsNeverOpenedNorTaken) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  std::array<char, 64> name{};
  ASSERT_EQ(::ptsname_r(master, name.data(), name.size()), 0);
  const std::string terminal = name.data();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A new session has no controlling terminal until it opens one.
    if (::setsid() < 0) ::_exit(10);
    PosixFileSystem host;
    HostResult<OpenedDescriptor> opened = host.openForReading(host.currentDirectory(), terminal);
    if (!opened.ok()) ::_exit(11);
    if (opened.value.info.kind != FileKind::other) ::_exit(12);
    // Nothing was opened for reading: the handle only holds the name's place.
    if ((::fcntl(opened.value.fd, F_GETFL) & O_PATH) == 0) ::_exit(13);
    // And the session still has no terminal.
    if (::open("/dev/tty", O_RDONLY | O_NOCTTY) >= 0) ::_exit(14);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PosixFileSystem, ARegularFileIsOpenedThroughTheHandleThatLearntItsKind) {
  char directory[] = "/tmp/kembrix-posix-XXXXXX";
  ASSERT_NE(::mkdtemp(directory), nullptr);
  const std::string file = std::string(directory) + "/file";
  const int out = ::open(file.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_EQ(::write(out, "bytes", 5), 5);
  ::close(out);
  PosixFileSystem host;
  HostResult<OpenedDescriptor> opened = host.openForReading(host.currentDirectory(), file);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened.value.info.kind, FileKind::regular);
  EXPECT_EQ(opened.value.info.size, 5u);
  char bytes[8] = {};
  EXPECT_EQ(host.read(opened.value.fd, bytes).value, 5u);
  EXPECT_EQ(::fcntl(opened.value.fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(::fcntl(opened.value.fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_TRUE(host.close(opened.value.fd).ok());
  ::unlink(file.c_str());
  ::rmdir(directory);
}

// A directory read straight from the kernel, block by block: every name
// but "." and "..", however many blocks they take, and bytes above 127 as
// they are.
TEST(PosixFileSystem, ReadingADirectoryGivesEveryNameOnce) {
  struct Case {
    const char* label;
    int names;
    std::size_t length;  // of each name, padded with its number
  };
  const Case cases[] = {
      {"an empty directory", 0, 0},
      {"one name", 1, 8},
      {"names of many blocks", 3000, 60},
  };
  for (const Case& c : cases) {
    char directory[] = "/tmp/kembrix-posix-XXXXXX";
    ASSERT_NE(::mkdtemp(directory), nullptr) << c.label;
    std::vector<std::string> made;
    for (int i = 0; i < c.names; ++i) {
      // Appended, not added to a literal: GCC 12's -O2 then sees a copy
      // that may overlap (-Wrestrict), which it cannot.
      std::string name(1, '\x8e');
      name += std::to_string(i);
      name.insert(1, c.length - std::min(c.length - 1, name.size()), 'N');
      made.push_back(name);
      const std::string path = std::string(directory) + "/" + name;
      ::close(::open(path.c_str(), O_WRONLY | O_CREAT, 0600));
    }
    PosixFileSystem host;
    HostResult<int> dir = host.openDirectory(host.currentDirectory(), directory);
    ASSERT_TRUE(dir.ok()) << c.label;
    HostResult<std::vector<std::string>> names = host.readDirectory(dir.value);
    ASSERT_TRUE(names.ok()) << c.label;
    std::sort(made.begin(), made.end());
    std::sort(names.value.begin(), names.value.end());
    EXPECT_EQ(names.value, made) << c.label;
    EXPECT_TRUE(host.close(dir.value).ok()) << c.label;
    for (const std::string& name : made) ::unlink((std::string(directory) + "/" + name).c_str());
    ::rmdir(directory);
  }
}

// A file opened for reading in a child forked after the file system was
// made is the child's own, even when the parent holds another file under
// the same descriptor number: the handle's entry is looked up in the
// process that opens it.
TEST(PosixFileSystem, AForkedChildOpensItsOwnFiles) {
  char directory[] = "/tmp/kembrix-posix-XXXXXX";
  ASSERT_NE(::mkdtemp(directory), nullptr);
  const std::string file = std::string(directory) + "/file";
  const std::string decoy = std::string(directory) + "/decoy";
  for (const std::string& name : {file, decoy}) {
    const int out = ::open(name.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(::write(out, name.data() + name.size() - 5, 5), 5);
    ::close(out);
  }
  PosixFileSystem host;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char go = 0;
    if (::read(ready[0], &go, 1) != 1) ::_exit(10);
    // The lowest free number, the one the parent's decoy now holds there.
    HostResult<OpenedDescriptor> opened = host.openForReading(host.currentDirectory(), file);
    if (!opened.ok()) ::_exit(11);
    char bytes[8] = {};
    if (host.read(opened.value.fd, {bytes, 5}).value != 5) ::_exit(12);
    ::_exit(std::string(bytes) == "/file" ? 0 : 13);
  }
  const int held = ::open(decoy.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::write(ready[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(held);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ::unlink(file.c_str());
  ::unlink(decoy.c_str());
  ::rmdir(directory);
}

}  // namespace

}  // namespace kembrix
