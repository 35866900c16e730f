/*
 * Writes diagnostics unbuffered to descriptor 2, fills gaps among descriptors 0 to 2 with
 * /dev/null, and looks up the current directory's name.
 */
#include "platform/standard_error.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace kembrix {

namespace {

// Waits until standard error takes bytes again; false when it never will.
bool waitUntilWritable() {
  struct pollfd wanted {};
  wanted.fd = STDERR_FILENO;
  wanted.events = POLLOUT;
  for (;;) {
    int ready = ::poll(&wanted, 1, -1);
    // An error or hang-up without POLLOUT counts as never, so send drops what is left instead of
    // looping.
    if (ready > 0) return (wanted.revents & POLLOUT) != 0;
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace

void StandardError::send(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitUntilWritable()) continue;
    if (put <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void keepStandardDescriptorsOpen() {
  // Going upwards matters: with 0 and 2 missing, 0 is filled first, so the open for 2 cannot land
  // on 0.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // open() takes the lowest free descriptor: this one.
    int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

std::string currentDirectoryName() {
  std::array<char, 4096> name{};
  // The 4096 bytes include the closing NUL.
  if (::getcwd(name.data(), name.size()) == nullptr) return "";
  return std::string(name.data());
}

}  // namespace kembrix
