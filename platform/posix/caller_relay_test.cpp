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
  explicit RelayedRun(const std::function<int(const ChildLine&)>& childDoes,
                      std::chrono::milliseconds childStopWait = kChildStopWait) {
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
      splitFromCaller(childStopWait);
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
  // Whether the caller has stopped by the deadline.
  // Whether the caller has stopped by the deadline; one that ended instead
  // is reaped, and its wait status kept (endedStatus()).
  bool callerStopped() {
    const auto until = Clock::now() + kDeadline;
    while (Clock::now() < until) {
      int status = 0;
      if (::waitpid(caller_, &status, WNOHANG | WUNTRACED) == caller_) {
        if (WIFSTOPPED(status)) return true;
        callerReaped_ = true;
        endedStatus_ = status;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  int endedStatus() const { return endedStatus_; }
  // The next byte the child wrote to the test, waiting up to `wait` for
  // it; 0 when none came.
  char childSaid(std::chrono::milliseconds wait = kDeadline) const {
    struct pollfd wanted {};
    wanted.fd = fromChild_;
    wanted.events = POLLIN;
    char byte = 0;
    if (::poll(&wanted, 1, static_cast<int>(wait.count())) != 1) return 0;
    return ::read(fromChild_, &byte, 1) == 1 ? byte : '\0';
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
  // Tells the child to go on, once.
  void tellChild() const {
    const char go = 'g';
    if (toChild_ >= 0 && ::write(toChild_, &go, 1) != 1) ADD_FAILURE() << "the child's line";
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
  int endedStatus_ = -1;
};

bool processGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The letter of a process's state in /proc ('T' stopped, 'Z' ended and
// not reaped); '?' when /proc has none.
char processState(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("State:", 0) == 0 && line.size() > 7) return line[7];
  }
  return '?';
}

// Gone, or ended and waiting for whoever took it over to reap it.
bool processEnded(pid_t pid) {
  const char state = processState(pid);
  return state == '?' ? processGone(pid) : state == 'Z';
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

// The run's own side of Ctrl+Z: it takes the stop (on a thread of its own
// in the program), gives the terminal back, tells the test, and only then
// stops itself with the default action. Here giving the terminal back
// waits for the test's word when `late`, and takes 100 ms otherwise.
// Returns once continued.
void stopAsTheRunDoes(const ChildLine& line, bool late = false) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  acceptHeldSignals();
  ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  const char ready = 'r';
  if (::write(line.toTest, &ready, 1) != 1) ::_exit(121);
  int signal = 0;
  ::sigwait(&stop, &signal);
  if (late) {
    line.waitForGo();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const char restored = 's';
  if (::write(line.toTest, &restored, 1) != 1) ::_exit(122);
  ::kill(::getpid(), SIGTSTP);
  ::pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
}

bool processStopped(pid_t pid) { return processState(pid) == 'T'; }

// Whether `pid` is no longer stopped by the deadline.
bool goesOn(pid_t pid) {
  const auto until = Clock::now() + kDeadline;
  while (processStopped(pid) && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return !processStopped(pid);
}

// The shell reports a stop when its own child, the caller, stops: by then
// the run must have given the terminal back and stopped, whether the stop
// was sent to the whole group (as the terminal's Ctrl+Z is: the tmux test
// has the terminal's own) or to the caller alone. Continued the same way,
// both go on, and the run's status is the caller's.
TEST(CallerRelay, TheCallerStopsOnlyAfterTheRunAndGoesOnWithIt) {
  struct Case {
    const char* label;
    bool stopTheGroup;
    bool continueTheGroup;
  };
  for (const Case& c : {Case{"Ctrl+Z and fg, to the group", true, true},
                        Case{"kill -TSTP and kill -CONT, the caller alone", false, false}}) {
    // A wait no load outlasts: what is tested is the order, not the bound.
    RelayedRun run(
        [](const ChildLine& line) {
          stopAsTheRunDoes(line);
          return 7;
        },
        kDeadline);
    ASSERT_EQ(run.childSaid(), 'r') << c.label;
    ::kill(c.stopTheGroup ? -run.caller() : run.caller(), SIGTSTP);
    ASSERT_TRUE(run.callerStopped()) << c.label;
    EXPECT_EQ(run.childSaid(std::chrono::milliseconds(0)), 's')
        << c.label << ": the caller stopped before the run had given the terminal back";
    EXPECT_TRUE(processStopped(run.child())) << c.label;
    ::kill(c.continueTheGroup ? -run.caller() : run.caller(), SIGCONT);
    int status = 0;
    ASSERT_TRUE(run.callerEnded(status)) << c.label;
    ASSERT_TRUE(WIFEXITED(status)) << c.label << ": status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 7) << c.label;
  }
}

// A run slow to stop (its terminal's lock held by a hung host call) does
// not keep the job from stopping: the caller stops once its wait is over.
// When the run stops after all, later, with the job going on again, the
// caller stops with it, so the shell sees the job stopped, and both go on
// at fg.
TEST(CallerRelay, ARunThatStopsLateIsFollowed) {
  constexpr std::chrono::milliseconds kWait{200};
  RelayedRun run(
      [](const ChildLine& line) {
        stopAsTheRunDoes(line, true);
        return 7;
      },
      kWait);
  ASSERT_EQ(run.childSaid(), 'r');
  const auto sent = Clock::now();
  ::kill(-run.caller(), SIGTSTP);
  ASSERT_TRUE(run.callerStopped());
  EXPECT_GE(Clock::now() - sent, kWait);
  EXPECT_FALSE(processStopped(run.child()));
  ::kill(-run.caller(), SIGCONT);
  ASSERT_TRUE(goesOn(run.caller()));
  run.tellChild();  // the run gives the terminal back now, and stops
  ASSERT_EQ(run.childSaid(), 's');
  ASSERT_TRUE(run.callerStopped())
      << "the run stopped, and the caller went on; ended: " << run.endedStatus();
  EXPECT_TRUE(processStopped(run.child()));
  ::kill(-run.caller(), SIGCONT);
  int status = 0;
  ASSERT_TRUE(run.callerEnded(status));
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

}  // namespace

}  // namespace kembrix
