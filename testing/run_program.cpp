#include "testing/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#ifndef KEMBRIX_BINARY
#error "KEMBRIX_BINARY names the built program"
#endif

namespace {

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

// Reads both pipes to their ends, whichever the child fills first.
void readBoth(int outFd, int errFd, ProgramRun& run) {
  struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* into[2] = {&run.output, &run.standardError};
  int open = 2;
  char buffer[4096];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

ProgramRun runProgram(const std::filesystem::path& directory, const std::vector<std::string>& args,
                      const ProgramOptions& options) {
  int outPipe[2];
  int errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::dup2(outPipe[1], STDOUT_FILENO);
    int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, STDIN_FILENO);
    ::close(devNull);
    setUpStandardError(options.standardError, errPipe[1]);
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    if (options.openFileLimit > 0) {
      struct rlimit limit;
      limit.rlim_cur = static_cast<rlim_t>(options.openFileLimit);
      limit.rlim_max = static_cast<rlim_t>(options.openFileLimit);
      ::setrlimit(RLIMIT_NOFILE, &limit);
      // Descriptors above the limit would hide it; only 0-2 stay open.
      for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    }
    std::vector<char*> argv;
    std::string program = KEMBRIX_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copies(args);
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  ProgramRun run;
  readBoth(outPipe[0], errPipe[0], run);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  return run;
}
