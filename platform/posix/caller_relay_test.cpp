#include "platform/caller_relay.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace kembrix {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kDeadline{10};

// The child's side of the pipes that join it to the test. Both ends it
// holds are close-on-exec, as the run's own descriptors are, so they
// outlive releaseCaller().
struct ChildLine {
  int toTest = -1;
  int fromTest = -1;
  // Waits for the test's word to go on.
  void waitForGo() const {
    char go = 0;
    while (::read(fromTest, &go, 1) < 0 && errno == EINTR) {
    }
  }
};

// One relayed run. This test's process forks the caller, which takes a
// process group of its own (so that nothing the test sends reaches others)
// and splits; the child tells the test its pid, does `childDoes` and exits
// with what it returns. The caller's standard output and descriptor 9 are
// the write end of `output`, passed on without close-on-exec, as a shell's
// pipe is.
class RelayedRun {
 public:
  explicit RelayedRun(const std::function<int(const ChildLine&)>& childDoes) {
    int fromChild[2];
    int toChild[2];
    int output[2];
    if (::pipe2(fromChild, O_CLOEXEC) != 0 || ::pipe2(toChild, O_CLOEXEC) != 0 ||
        ::pipe(output) != 0) {
      throw std::runtime_error("pipe");
    }
    caller_ = ::fork();
    if (caller_ < 0) throw std::runtime_error("fork");
    if (caller_ == 0) {
      ::setpgid(0, 0);
      ::dup2(output[1], STDOUT_FILENO);
      ::dup2(output[1], 9);
      for (const int fd : {fromChild[0], toChild[1], output[0], output[1]}) ::close(fd);
      splitFromCaller();
      const ChildLine line{fromChild[1], toChild[0]};
      const pid_t self = ::getpid();
      if (::write(line.toTest, &self, sizeof self) != sizeof self) ::_exit(120);
      ::_exit(childDoes(line));
    }
    ::close(fromChild[1]);
    ::close(toChild[0]);
    ::close(output[1]);
    fromChild_ = fromChild[0];
    toChild_ = toChild[1];
    output_ = output[0];
    if (::read(fromChild_, &child_, sizeof child_) != sizeof child_) child_ = 0;
  }
  ~RelayedRun() {
    letChildGo();
    if (!callerReaped_) {
      ::kill(caller_, SIGKILL);
      ::waitpid(caller_, nullptr, 0);
    }
    ::close(fromChild_);
    ::close(output_);
  }
  RelayedRun(const RelayedRun&) = delete;
  RelayedRun& operator=(const RelayedRun&) = delete;

  pid_t caller() const { return caller_; }
  pid_t child() const { return child_; }

  // The caller's wait status once it has ended; false when it is still
  // there at the deadline.
  bool callerEnded(int& status) {
    const auto until = Clock::now() + kDeadline;
    while (Clock::now() < until) {
      const pid_t reaped = ::waitpid(caller_, &status, WNOHANG);
      if (reaped == caller_) {
        callerReaped_ = true;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Whether the pipe the caller was given comes to its end (nobody holds
  // it) before the deadline.
  bool outputAtEnd() const {
    struct pollfd wanted {};
    wanted.fd = output_;
    wanted.events = POLLIN;
    const int timeout = static_cast<int>(std::chrono::milliseconds(kDeadline).count());
    if (::poll(&wanted, 1, timeout) != 1) return false;
    char byte = 0;
    return ::read(output_, &byte, 1) == 0;
  }
  void letChildGo() {
    if (toChild_ < 0) return;
    ::close(toChild_);  // the child's read sees the end
    toChild_ = -1;
  }

 private:
  pid_t caller_ = -1;
  pid_t child_ = 0;
  int fromChild_ = -1;
  int toChild_ = -1;
  int output_ = -1;
  bool callerReaped_ = false;
};

bool processGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Gone, or ended and waiting for whoever took it over to reap it.
bool processEnded(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("State:", 0) == 0) return line.find('Z') != std::string::npos;
  }
  return processGone(pid);
}

// Whether `signal` waits, held, for process `pid` (/proc's pending masks).
bool heldFor(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigPnd:", 0) != 0 && line.rfind("ShdPnd:", 0) != 0) continue;
    if (((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1U) != 0) return true;
  }
  return false;
}

TEST(CallerRelay, TheChildsExitStatusIsTheCallersAndNoChildIsLeft) {
  for (const int exitStatus : {0, 1, 70, 75, 76, 255}) {
    RelayedRun run([exitStatus](const ChildLine&) { return exitStatus; });
    int status = 0;
    ASSERT_TRUE(run.callerEnded(status)) << exitStatus;
    ASSERT_TRUE(WIFEXITED(status)) << exitStatus;
    EXPECT_EQ(WEXITSTATUS(status), exitStatus);
    ASSERT_NE(run.child(), 0);
    EXPECT_NE(run.child(), run.caller()) << "the run is a process of its own";
    // Reaped by the caller before it ended: no zombie, no stray process.
    EXPECT_TRUE(processGone(run.child())) << exitStatus;
  }
}

TEST(CallerRelay, AChildKilledByASignalHasTheCallerEndedByTheSame) {
  for (const int signal : {SIGTERM, SIGHUP, SIGUSR1, SIGKILL}) {
    RelayedRun run([signal](const ChildLine&) {
      std::signal(signal, SIG_DFL);
      acceptHeldSignals();
      ::kill(::getpid(), signal);
      return 99;
    });
    int status = 0;
    ASSERT_TRUE(run.callerEnded(status)) << signal;
    ASSERT_TRUE(WIFSIGNALED(status)) << signal << ": status " << status;
    EXPECT_EQ(WTERMSIG(status), signal);
  }
}

// What the hung run's watch does: the caller goes at once with the status
// told, and nothing the caller passed on stays held, while the child is
// still there (as a process stuck in a host call is).
TEST(CallerRelay, ReleasingTheCallerEndsItWhileTheChildGoesOn) {
  for (const int told : {0, 5}) {
    RelayedRun run([told](const ChildLine& line) {
      releaseCaller(told);
      line.waitForGo();
      return 0;
    });
    int status = 0;
    ASSERT_TRUE(run.callerEnded(status)) << told;
    ASSERT_TRUE(WIFEXITED(status)) << told;
    EXPECT_EQ(WEXITSTATUS(status), told);
    EXPECT_TRUE(run.outputAtEnd()) << "standard output and descriptor 9, told " << told;
    EXPECT_FALSE(processGone(run.child())) << told;
  }
}

// The kernel ends the child with its parent (Linux's PR_SET_PDEATHSIG; the
// tests read /proc, and run on Linux hosts alone).
TEST(CallerRelay, ACallerKilledOutrightTakesTheRunWithIt) {
  RelayedRun run([](const ChildLine& line) {
    line.waitForGo();
    return 0;
  });
  ASSERT_NE(run.child(), 0);
  ::kill(run.caller(), SIGKILL);
  int status = 0;
  ASSERT_TRUE(run.callerEnded(status));
  const auto until = Clock::now() + kDeadline;
  while (!processEnded(run.child()) && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(processEnded(run.child()));
}

// A supervisor's kill names the caller; the run takes it once its handlers
// are in, not before (the default action would end it), and only once.
TEST(CallerRelay, ASignalToTheCallerAloneReachesTheRunOnceItsHandlersAreIn) {
  static volatile std::sig_atomic_t taken = 0;
  RelayedRun run([](const ChildLine& line) {
    taken = 0;
    std::signal(SIGTERM, [](int) { taken = taken + 1; });
    line.waitForGo();
    acceptHeldSignals();  // a held signal is delivered before this returns
    return 10 + taken;
  });
  ASSERT_NE(run.child(), 0);
  ::kill(run.caller(), SIGTERM);
  const auto until = Clock::now() + kDeadline;
  while (!heldFor(run.child(), SIGTERM) && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(heldFor(run.child(), SIGTERM));
  run.letChildGo();
  int status = 0;
  ASSERT_TRUE(run.callerEnded(status));
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 11);
}

}  // namespace

}  // namespace kembrix
