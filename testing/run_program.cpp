#include "testing/run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "testing/program_launcher.h"

#ifndef KEMBRIX_BINARY
#error "KEMBRIX_BINARY names the built program"
#endif

namespace kembrix {

namespace {

using Clock = std::chrono::steady_clock;

void setLimit(int resource, long value) {
  struct rlimit limit;
  limit.rlim_cur = static_cast<rlim_t>(value);
  limit.rlim_max = static_cast<rlim_t>(value);
  ::setrlimit(resource, &limit);
}

void setUpStandardError(ProgramOptions::StandardError where, int pipeEnd) {
  switch (where) {
    case ProgramOptions::StandardError::captured:
      ::dup2(pipeEnd, STDERR_FILENO);
      break;
    case ProgramOptions::StandardError::closed:
      ::close(STDERR_FILENO);
      break;
    case ProgramOptions::StandardError::full: {
      int full = ::open("/dev/full", O_WRONLY);
      ::dup2(full, STDERR_FILENO);
      ::close(full);
      break;
    }
  }
}

// Runs in the forked child: nothing here may allocate, since the limits
// set here may leave no memory for it.
[[noreturn]] void execProgram(const std::filesystem::path& directory, char* const* argv,
                              const ProgramOptions& options, int outputFd, int errorFd) {
  ::dup2(outputFd, STDOUT_FILENO);
  int devNull = ::open("/dev/null", O_RDONLY);
  ::dup2(devNull, STDIN_FILENO);
  setUpStandardError(options.standardError, errorFd);
  if (::chdir(directory.c_str()) != 0) ::_exit(126);
  // Only 0-2 stay open: the test's own descriptors (a lock it holds, those
  // above a descriptor limit) must not reach the program.
  for (int fd = 3; fd < 1024; ++fd) ::close(fd);
  if (options.openFileLimit > 0) setLimit(RLIMIT_NOFILE, options.openFileLimit);
  if (options.fileSizeLimit >= 0) setLimit(RLIMIT_FSIZE, options.fileSizeLimit);
  if (options.addressSpaceLimit > 0) setLimit(RLIMIT_AS, options.addressSpaceLimit);
  if (options.processLimit > 0) setLimit(RLIMIT_NPROC, options.processLimit);
  // A runner started in a script's background job has SIGINT ignored, and
  // the program would keep it so.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(signal, SIG_DFL);
  if (options.ignoredSignal != 0) ::signal(options.ignoredSignal, SIG_IGN);
  if (options.runAsUser != 0) {
    const gid_t group = options.runAsGroup;
    if (::setgroups(1, &group) != 0 || ::setgid(options.runAsGroup) != 0 ||
        ::setuid(options.runAsUser) != 0) {
      ::_exit(125);
    }
  }
  ::execv(argv[0], argv);
  ::_exit(127);
}

// Whether the process has a child of its own: the program has split in two.
bool hasChild(pid_t pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  std::string first;
  return static_cast<bool>(children >> first);
}

// True once the process has taken `signal` in hand: caught (its SigCgt mask
// in /proc), or the run is its child, which it makes only once it holds
// every signal it passes on. Its SigBlk cannot say so: it waits for them in
// sigwaitinfo, and while it waits the kernel shows them as not blocked.
// Before the split a block may be a runtime's own for a moment (under the
// thread sanitizer a signal armed on it met the default action). SIGKILL
// is neither: it is armed once SIGTERM is.
bool takesInHand(pid_t pid, int signal) {
  if (signal == SIGKILL) signal = SIGTERM;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  bool caught = false;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    caught = ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1U) != 0;
  }
  return caught || hasChild(pid);
}

// Sends the run's one signal at its moment.
class SignalPlan {
 public:
  SignalPlan(pid_t child, const ProgramOptions& options)
      : child_(child), signal_(options.signal), after_(options.signalAfter) {}
  bool pending() const { return signal_ != 0 && !sent_; }
  void tick() {
    if (!pending()) return;
    auto now = Clock::now();
    if (!armed_ && takesInHand(child_, signal_)) {
      armed_ = true;
      armedAt_ = now;
    }
    if (armed_ && now - armedAt_ >= after_) send();
  }
  // The run ended before the moment came: it gets the signal as it exits.
  void sendIfPending() {
    if (pending()) send();
  }

 private:
  void send() {
    ::kill(child_, signal_);
    sent_ = true;
  }
  pid_t child_;
  int signal_;
  std::chrono::microseconds after_;
  bool armed_ = false;
  bool sent_ = false;
  Clock::time_point armedAt_{};
};

// Reads both pipes to their ends, whichever the child fills first, sending
// the signal on time and killing a run that outlives its deadline.
void readBoth(int outFd, int errFd, pid_t child, const ProgramOptions& options, ProgramRun& run) {
  struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* into[2] = {&run.output, &run.standardError};
  const auto start = Clock::now();
  SignalPlan plan(child, options);
  int open = 2;
  char buffer[4096];
  // A slow reader takes a little at a time, with pauses.
  const std::size_t chunk = options.slowNonBlockingOutput ? 256 : sizeof buffer;
  while (open > 0) {
    plan.tick();
    if (Clock::now() - start >= options.deadline) {
      ::kill(child, SIGKILL);
      run.timedOut = true;
      break;
    }
    // Short waits while the signal is still to be sent, so it leaves on time.
    if (::poll(fds, 2, plan.pending() ? 0 : 50) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, buffer, i == 0 ? chunk : sizeof buffer);
      if (got > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(got));
        if (i == 0 && options.slowNonBlockingOutput) ::usleep(5000);
      } else {
        fds[i].fd = -1;
        --open;
      }
    }
  }
  run.signalledWhileRunning = options.signal != 0 && !plan.pending();
  plan.sendIfPending();
}

}  // namespace

ProgramRun runProgram(const std::filesystem::path& directory, const std::vector<std::string>& args,
                      const ProgramOptions& options) {
  // A cross build's emulator (or loader) comes first and runs the program.
  std::vector<std::string> words{KEMBRIX_PROGRAM_LAUNCHER};
  words.emplace_back(KEMBRIX_BINARY);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int outPipe[2];
  int errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  std::size_t filler = 0;
  if (options.slowNonBlockingOutput) {
    // The flag belongs to the pipe's open file, so the program inherits it.
    ::fcntl(outPipe[1], F_SETPIPE_SZ, 4096);
    ::fcntl(outPipe[1], F_SETFL, ::fcntl(outPipe[1], F_GETFL) | O_NONBLOCK);
    while (::write(outPipe[1], "f", 1) == 1) ++filler;
  }
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) execProgram(directory, argv.data(), options, outPipe[1], errPipe[1]);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  ProgramRun run;
  readBoth(outPipe[0], errPipe[0], child, options, run);
  run.output.erase(0, filler);
  ::close(outPipe[0]);
  ::close(errPipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.killedBy = WTERMSIG(status);
  return run;
}

}  // namespace kembrix
