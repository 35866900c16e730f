#include "platform/posix/posix_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>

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

}  // namespace

}  // namespace kembrix
