/*
 * Connects the viewer to its process: it reads files and standard input, writes standard output,
 * waits for keys on /dev/tty and notices requests to stop. ProcessViewerHost installs the signal
 * handlers and owns the devices, so the references it hands out last only as long as it does. The
 * handlers share one flag, stopSignal, with the open, read and key loops. A signal breaks a
 * blocked call with EINTR, and the loop then consults the flag to retry or give up.
 */
#include "platform/viewer_host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/posix/host_error.h"
#include "platform/standard_error.h"

namespace kembrix {

namespace {

// Nonzero once a stop has been asked for, and not cleared afterwards. A handler can interrupt the
// program almost anywhere, so it only stores into this type, which the language permits there.
volatile std::sig_atomic_t stopSignal = 0;

void noteStop(int signalNumber) { stopSignal = signalNumber; }

void installStopHandlers() {
  struct sigaction action {};
  action.sa_handler = noteStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait for a key must end at once
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signalNumber, &action, nullptr);
}

bool waitUntilWritable(int fd) {
  struct pollfd wanted {};
  wanted.fd = fd;
  wanted.events = POLLOUT;
  for (;;) {
    const int ready = ::poll(&wanted, 1, -1);
    // POLLERR and POLLHUP also count as ready: the next write then meets the real error, which can
    // be reported.
    if (ready > 0) return (wanted.revents & POLLNVAL) == 0;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// A descriptor read in order (a file, a pipe, standard input); EINTR is
// retried until a stop is asked for, which reads as the end. Closes a
// descriptor it owns when destroyed.
class DescriptorSource : public ByteSource {
 public:
  DescriptorSource(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~DescriptorSource() override;
  DescriptorSource(const DescriptorSource&) = delete;
  DescriptorSource& operator=(const DescriptorSource&) = delete;

  HostResult<std::size_t> read(std::span<char> buffer) override;

 private:
  int fd_;
  bool owned_;
};

// Standard output, every byte handed on: EINTR retried, a full non-blocking
// descriptor waited for, any other refusal reported.
class StandardOutputSink : public ByteSink {
 public:
  HostStatus write(std::string_view bytes) override;
};

// The controlling terminal (/dev/tty) as the pause's keyboard: one key at a
// time with echo and line mode off just for the wait; signals still come.
class TtyKeyboard : public PauseKeyboard {
 public:
  // Nothing when the process has no controlling terminal.
  static std::unique_ptr<TtyKeyboard> open();
  ~TtyKeyboard() override;
  TtyKeyboard(const TtyKeyboard&) = delete;
  TtyKeyboard& operator=(const TtyKeyboard&) = delete;

  std::optional<char> waitForKey() override;

 private:
  explicit TtyKeyboard(int fd) : fd_(fd) {}
  int fd_;
};

DescriptorSource::~DescriptorSource() {
  if (owned_) ::close(fd_);
}

HostResult<std::size_t> DescriptorSource::read(std::span<char> buffer) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
    if (got >= 0) return HostResult<std::size_t>::success(static_cast<std::size_t>(got));
    if (errno != EINTR) return refusedWith<std::size_t>(errno);
    // SIGTERM during a blocked read gives EINTR with stopSignal set, so 0 is returned; a signal
    // that leaves the flag 0 leads to another read.
    if (stopSignal != 0) return HostResult<std::size_t>::success(0);
  }
}

HostStatus StandardOutputSink::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(1, bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitUntilWritable(1)) continue;
    // A write that takes 0 bytes of a non-empty range sets no errno, so it is reported as noSpace
    // rather than retried forever.
    return put < 0 ? refusedWith<Done>(errno) : HostStatus::failure(HostError::noSpace);
  }
  return HostStatus::success(Done{});
}

std::unique_ptr<TtyKeyboard> TtyKeyboard::open() {
  const int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // The constructor is private, so make_unique cannot reach it.
  return std::unique_ptr<TtyKeyboard>(new TtyKeyboard(fd));
}

TtyKeyboard::~TtyKeyboard() { ::close(fd_); }

std::optional<char> TtyKeyboard::waitForKey() {
  struct termios found {};
  if (::tcgetattr(fd_, &found) != 0) return std::nullopt;
  struct termios raw = found;
  // ISIG is left as found; where it is set, Ctrl+C still raises SIGINT and ends the wait.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(fd_, TCSANOW, &raw) != 0) return std::nullopt;
  std::optional<char> key;
  while (stopSignal == 0) {
    char byte = 0;
    const ssize_t got = ::read(fd_, &byte, 1);
    if (got == 1) {
      key = byte;
      break;
    }
    // End of input or a real failure gives no key. Leaving by break, not return, lets the found
    // modes be put back first.
    if (got == 0 || errno != EINTR) break;
  }
  ::tcsetattr(fd_, TCSANOW, &found);
  return key;
}

}  // namespace

struct ProcessViewerHost::Devices {
  DescriptorSource input{STDIN_FILENO, false};
  StandardOutputSink output;
  StandardError error;
  std::unique_ptr<TtyKeyboard> keyboard;
  // Tells a keyboard not yet tried from one that is missing, since both leave the pointer null.
  bool keyboardOpened = false;
};

ProcessViewerHost::ProcessViewerHost() : devices_(std::make_unique<Devices>()) {
  installStopHandlers();
}

ProcessViewerHost::~ProcessViewerHost() = default;

HostResult<std::unique_ptr<ByteSource>> ProcessViewerHost::openFile(const std::string& path) {
  using Opened = HostResult<std::unique_ptr<ByteSource>>;
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR && stopSignal == 0);
  if (fd < 0) return Opened::failure(hostErrorFromErrno(errno), errno);
  // Owns fd from here on, so the failing returns below close it too.
  auto source = std::make_unique<DescriptorSource>(fd, true);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return Opened::failure(hostErrorFromErrno(errno), errno);
  // Opening a directory with O_RDONLY succeeds, so it is turned away here rather than at the first
  // read.
  if (S_ISDIR(info.st_mode)) return Opened::failure(HostError::isADirectory);
  return Opened::success(std::move(source));
}

ByteSource& ProcessViewerHost::standardInput() { return devices_->input; }

ByteSink& ProcessViewerHost::standardOutput() { return devices_->output; }

DiagnosticChannel& ProcessViewerHost::standardError() { return devices_->error; }

bool ProcessViewerHost::outputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

PauseKeyboard* ProcessViewerHost::keyboard() {
  if (!devices_->keyboardOpened) {
    devices_->keyboard = TtyKeyboard::open();
    devices_->keyboardOpened = true;
  }
  return devices_->keyboard.get();
}

std::optional<std::string> ProcessViewerHost::environmentValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // A variable set to nothing gives an empty string, an unset one nullopt.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool ProcessViewerHost::stopRequested() { return stopSignal != 0; }

std::vector<std::string> viewerArguments(int argc, char** argv) {
  // Also covers argc 0, where argv + 1 would lie past argv + argc; argc 3 gives two arguments.
  if (argc <= 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace kembrix
