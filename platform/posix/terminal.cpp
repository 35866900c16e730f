#include "platform/terminal.h"

#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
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
constexpr int kOutput = STDOUT_FILENO;
constexpr int kInput = STDIN_FILENO;

}  // namespace

struct StandardOutputTerminal::Device {
  bool isTerminal = ::isatty(kOutput) == 1;
  std::optional<struct termios> savedModes;  // set while echo is off by our doing
};

StandardOutputTerminal::StandardOutputTerminal() : device_(std::make_unique<Device>()) {}

// The screen's close puts echo back; an ending that skipped it still does
// not leave the shell without echo.
StandardOutputTerminal::~StandardOutputTerminal() { restoreModes(); }

bool StandardOutputTerminal::isTerminal() { return device_->isTerminal; }

CellConsole* StandardOutputTerminal::cellConsole() { return nullptr; }

void StandardOutputTerminal::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(kOutput, bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    // A non-blocking output that is full is waited for, never dropped.
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitUntilWritable(kOutput))
      continue;
    return;
  }
}

void StandardOutputTerminal::discardPendingInput() {
  HeldBackTtou held;
  if (inForegroundOf(kInput)) ::tcflush(kInput, TCIFLUSH);
}

std::optional<TerminalSize> StandardOutputTerminal::size() {
  struct winsize window {};
  int result;
  do {
    result = ::ioctl(kOutput, TIOCGWINSZ, &window);
  } while (result != 0 && errno == EINTR);
  if (result != 0 || window.ws_row == 0 || window.ws_col == 0) return std::nullopt;
  return TerminalSize{window.ws_row, window.ws_col};
}

void StandardOutputTerminal::silenceEcho() {
  HeldBackTtou held;
  if (!inForegroundOf(kOutput)) return;
  struct termios found {};
  if (!getModes(kOutput, found) || (found.c_lflag & kEchoFlags) == 0) return;
  struct termios quiet = found;
  quiet.c_lflag &= ~kEchoFlags;  // ICANON stays: typed keys wait for the shell
  if (setModes(kOutput, quiet)) device_->savedModes = found;
}

void StandardOutputTerminal::restoreModes() {
  if (!device_->savedModes) return;
  HeldBackTtou held;
  // In the background the shell owns the modes now; it has put back its own.
  if (inForegroundOf(kOutput)) setModes(kOutput, *device_->savedModes);
  device_->savedModes.reset();
}

}  // namespace kembrix
