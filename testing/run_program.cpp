#include "testing/run_program.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#ifndef KEMBRIX_BINARY
#error "KEMBRIX_BINARY names the built program"
#endif

ProgramRun runProgram(const std::filesystem::path& directory, const std::vector<std::string>& args,
                      const ProgramOptions& options) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  std::size_t filler = 0;
  if (options.slowNonBlockingOutput) {
    // The flag belongs to the pipe's open file, so the program inherits it.
    ::fcntl(pipeFds[1], F_SETPIPE_SZ, 4096);
    ::fcntl(pipeFds[1], F_SETFL, ::fcntl(pipeFds[1], F_GETFL) | O_NONBLOCK);
    while (::write(pipeFds[1], "f", 1) == 1) ++filler;
  }
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, STDIN_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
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
  ::close(pipeFds[1]);
  ProgramRun run;
  char buffer[4096];
  ssize_t got;
  const std::size_t chunk = options.slowNonBlockingOutput ? 256 : sizeof buffer;
  while ((got = ::read(pipeFds[0], buffer, chunk)) > 0) {
    run.output.append(buffer, static_cast<std::size_t>(got));
    if (options.slowNonBlockingOutput) ::usleep(5000);
  }
  run.output.erase(0, filler);
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  return run;
}
