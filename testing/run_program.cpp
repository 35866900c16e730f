#include "testing/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <thread>

#ifndef KEMBRIX_BINARY
#error "KEMBRIX_BINARY names the built program"
#endif

namespace {

void setLimit(int resource, long value) {
  struct rlimit limit;
  limit.rlim_cur = static_cast<rlim_t>(value);
  limit.rlim_max = static_cast<rlim_t>(value);
  ::setrlimit(resource, &limit);
}

// Runs in the forked child: nothing here may allocate, since the limits
// set here may leave no memory for it.
[[noreturn]] void execProgram(const std::filesystem::path& directory, char* const* argv,
                              const ProgramOptions& options, int outputFd) {
  ::dup2(outputFd, STDOUT_FILENO);
  int devNull = ::open("/dev/null", O_RDONLY);
  ::dup2(devNull, STDIN_FILENO);
  if (::chdir(directory.c_str()) != 0) ::_exit(126);
  // Only 0-2 stay open: the test's own descriptors (a lock it holds, those
  // above a descriptor limit) must not reach the program.
  for (int fd = 3; fd < 1024; ++fd) ::close(fd);
  if (options.openFileLimit > 0) setLimit(RLIMIT_NOFILE, options.openFileLimit);
  if (options.fileSizeLimit >= 0) setLimit(RLIMIT_FSIZE, options.fileSizeLimit);
  if (options.addressSpaceLimit > 0) setLimit(RLIMIT_AS, options.addressSpaceLimit);
  ::execv(argv[0], argv);
  ::_exit(127);
}

// True once the process catches `signal` (its SigCgt mask in /proc).
bool catches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (signal - 1)) & 1U;
  }
  return false;
}

}  // namespace

ProgramRun runProgram(const std::filesystem::path& directory, const std::vector<std::string>& args,
                      const ProgramOptions& options) {
  std::string program = KEMBRIX_BINARY;
  std::vector<std::string> copies(args);
  std::vector<char*> argv{program.data()};
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const auto start = std::chrono::steady_clock::now();
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) execProgram(directory, argv.data(), options, pipeFds[1]);
  ::close(pipeFds[1]);

  ProgramRun run;
  bool signalled = options.signal == 0;
  std::chrono::steady_clock::time_point armed{};  // when the handler was seen
  bool open = true;
  while (open) {
    auto now = std::chrono::steady_clock::now();
    if (!signalled && armed == std::chrono::steady_clock::time_point{} &&
        catches(child, options.signal)) {
      armed = now;
    }
    if (!signalled && armed != std::chrono::steady_clock::time_point{} &&
        now - armed >= options.signalAfter) {
      ::kill(child, options.signal);
      signalled = true;
    }
    if (now - start >= options.deadline) {
      ::kill(child, SIGKILL);
      run.timedOut = true;
      break;
    }
    struct pollfd output {
      pipeFds[0], POLLIN, 0
    };
    // Short waits while a signal is still to be sent, so it leaves on time.
    int waitMs = signalled ? 50 : 0;
    if (::poll(&output, 1, waitMs) <= 0) {
      if (!signalled) std::this_thread::sleep_for(std::chrono::microseconds(20));
      continue;
    }
    char buffer[4096];
    ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
    if (got > 0) {
      run.output.append(buffer, static_cast<std::size_t>(got));
    } else {
      open = false;
    }
  }
  ::close(pipeFds[0]);
  if (!signalled) ::kill(child, options.signal);  // the run ended before its moment
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.killedBy = WTERMSIG(status);
  return run;
}
