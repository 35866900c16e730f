#include "platform/posix/terminal.h"

#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace kembrix {

namespace {

// Holds SIGTTOU back in the calling thread for its lifetime: a terminal call
// made while the process is being moved to the background then fails or
// proceeds instead of stopping the process.
class HeldBackTtou {
 public:
  HeldBackTtou() {
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::pthread_sigmask(SIG_BLOCK, &ttou, &previous_);
  }
  ~HeldBackTtou() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  HeldBackTtou(const HeldBackTtou&) = delete;
  HeldBackTtou& operator=(const HeldBackTtou&) = delete;

 private:
  sigset_t previous_;
};

// Only the foreground process group may change a terminal; anyone else
// would get SIGTTOU (or change the modes under another job's feet).
bool inForegroundOf(int fd) {
  if (::isatty(fd) != 1) return false;
  const pid_t owner = ::tcgetpgrp(fd);
  return owner != -1 && owner == ::getpgrp();
}

bool setModes(int fd, const struct termios& modes) {
  int result;
  do {
    result = ::tcsetattr(fd, TCSANOW, &modes);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool getModes(int fd, struct termios& modes) {
  int result;
  do {
    result = ::tcgetattr(fd, &modes);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

// Waits until `fd` takes more output; false when it never will.
bool waitUntilWritable(int fd) {
  struct pollfd wanted {};
  wanted.fd = fd;
  wanted.events = POLLOUT;
  for (;;) {
    const int ready = ::poll(&wanted, 1, -1);
    if (ready > 0) return (wanted.revents & POLLNVAL) == 0;
    if (ready < 0 && errno != EINTR) return false;
  }
}

constexpr tcflag_t kEchoFlags = ECHO | ECHONL;

}  // namespace

StandardOutputTerminal::StandardOutputTerminal(int outputFd, int inputFd)
    : outputFd_(outputFd), inputFd_(inputFd), isTerminal_(::isatty(outputFd) == 1) {}

void StandardOutputTerminal::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(outputFd_, bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    // A non-blocking output that is full is waited for, never dropped.
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitUntilWritable(outputFd_)) {
      continue;
    }
    return;
  }
}

void StandardOutputTerminal::discardPendingInput() {
  HeldBackTtou held;
  if (inForegroundOf(inputFd_)) ::tcflush(inputFd_, TCIFLUSH);
}

std::optional<TerminalSize> StandardOutputTerminal::size() {
  struct winsize window {};
  int result;
  do {
    result = ::ioctl(outputFd_, TIOCGWINSZ, &window);
  } while (result != 0 && errno == EINTR);
  if (result != 0 || window.ws_row == 0 || window.ws_col == 0) return std::nullopt;
  return TerminalSize{window.ws_row, window.ws_col};
}

void StandardOutputTerminal::silenceEcho() {
  HeldBackTtou held;
  if (!inForegroundOf(outputFd_)) return;
  struct termios found {};
  if (!getModes(outputFd_, found) || (found.c_lflag & kEchoFlags) == 0) return;
  struct termios quiet = found;
  quiet.c_lflag &= ~kEchoFlags;  // ICANON stays: typed keys wait for the shell
  if (setModes(outputFd_, quiet)) savedModes_ = found;
}

void StandardOutputTerminal::restoreModes() {
  if (!savedModes_) return;
  HeldBackTtou held;
  // In the background the shell owns the modes now; it has put back its own.
  if (inForegroundOf(outputFd_)) setModes(outputFd_, *savedModes_);
  savedModes_.reset();
}

}  // namespace kembrix
