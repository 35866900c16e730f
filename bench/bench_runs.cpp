#include "bench/bench_runs.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace kembrix::bench {

namespace fs = std::filesystem;

// Runs a command in `directory`, standard output captured.
Measured runCommand(const fs::path& directory, const std::vector<std::string>& command) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe");
  auto start = std::chrono::steady_clock::now();
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, STDIN_FILENO);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    std::vector<std::string> copies(command);
    std::vector<char*> argv;
    argv.reserve(copies.size() + 1);
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  Measured measured;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
    measured.output.append(buffer, static_cast<std::size_t>(got));
  ::close(pipeFds[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(child, &status, 0, &usage);
  measured.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  measured.maxResidentKiB = usage.ru_maxrss;
  auto asSeconds = [](const struct timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  measured.cpuSeconds = asSeconds(usage.ru_utime) + asSeconds(usage.ru_stime);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(command[0] + " failed in " + directory.string());
  }
  return measured;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Area lines, files and bytes of the display file the program wrote.
std::string programTotals(const fs::path& top) {
  std::ifstream in(top / "BBS/display/dirs0.bbs", std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  static const std::regex areaLine("@X0C *%?([0-9]+)@X0D *%?([0-9]+)@X0F\r\n");
  long areas = 0;
  long long files = 0;
  unsigned long long bytes = 0;
  std::string text = content.str();
  for (auto it = std::sregex_iterator(text.begin(), text.end(), areaLine);
       it != std::sregex_iterator(); ++it) {
    ++areas;
    files += std::stoll((*it)[1]);
    bytes += std::stoull((*it)[2]);
  }
  return std::to_string(areas) + " " + std::to_string(files) + " " + std::to_string(bytes) + "\n";
}

// Writes back dirty pages and drops the page, dentry and inode caches, so the
// next run reads from the device. False when this process may not.
bool dropCaches() {
  ::sync();
  int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool done = ::write(fd, "3\n", 2) == 2;
  ::close(fd);
  return done;
}

bool mayDropCaches() { return ::geteuid() == 0 && dropCaches(); }

// Processors this process may run on (taskset narrows them).
long usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return ::sysconf(_SC_NPROCESSORS_ONLN);
  return CPU_COUNT(&set);
}

// The median of `runs` runs of `command`, each after the caches were dropped.
double coldMedian(const fs::path& top, const std::vector<std::string>& command, int runs) {
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(runs));
  for (int i = 0; i < runs; ++i) {
    dropCaches();
    times.push_back(runCommand(top, command).seconds);
  }
  return median(times);
}

// The median of `runs` warm runs of `command`, after one to warm the cache.
double warmMedian(const fs::path& top, const std::vector<std::string>& command, int runs) {
  runCommand(top, command);
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(runs));
  for (int i = 0; i < runs; ++i) times.push_back(runCommand(top, command).seconds);
  return median(times);
}

// Alternates the two commands `runs` times after one warm-up run each.
Pair timeAgainstFloor(const fs::path& top, const std::vector<std::string>& program,
                      const std::vector<std::string>& floor, int runs, bool compareTotals) {
  runCommand(top, program);
  Measured floorRun = runCommand(top, floor);
  if (compareTotals) {
    std::string ours = programTotals(top);
    if (ours != floorRun.output) {
      throw std::runtime_error("totals differ in " + top.string() + ": program " + ours +
                               " floor " + floorRun.output);
    }
  }
  std::vector<double> programTimes, floorTimes, programCpu, floorCpu;
  Pair pair;
  for (int i = 0; i < runs; ++i) {
    Measured p = runCommand(top, program);
    programTimes.push_back(p.seconds);
    programCpu.push_back(p.cpuSeconds);
    pair.programKiB = std::max(pair.programKiB, p.maxResidentKiB);
    Measured f = runCommand(top, floor);
    floorTimes.push_back(f.seconds);
    floorCpu.push_back(f.cpuSeconds);
  }
  pair.program = median(programTimes);
  pair.floor = median(floorTimes);
  pair.programCpu = median(programCpu);
  pair.floorCpu = median(floorCpu);
  return pair;
}

std::vector<Timed> alternateAll(const fs::path& top,
                                const std::vector<std::vector<std::string>>& commands, int runs) {
  for (const auto& command : commands) runCommand(top, command);
  std::vector<std::vector<double>> wall(commands.size()), cpu(commands.size());
  std::vector<Timed> timed(commands.size());
  for (int i = 0; i < runs; ++i) {
    for (std::size_t c = 0; c < commands.size(); ++c) {
      Measured m = runCommand(top, commands[c]);
      wall[c].push_back(m.seconds);
      cpu[c].push_back(m.cpuSeconds);
      timed[c].maxResidentKiB = std::max(timed[c].maxResidentKiB, m.maxResidentKiB);
    }
  }
  for (std::size_t c = 0; c < commands.size(); ++c) {
    timed[c].seconds = median(wall[c]);
    timed[c].cpuSeconds = median(cpu[c]);
  }
  return timed;
}

namespace {

// A new empty file of this process's own, named from `prefix`.
std::string temporaryFile(const std::string& prefix) {
  std::string name = "/tmp/" + prefix + "XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) throw std::runtime_error("mkstemp");
  ::close(fd);
  return name;
}

// What a tool wrote to the file `pattern` after running `command` under it
// with `tool` (each a list of words), or "" when it failed. The file goes.
std::string outputOfTool(const fs::path& top, std::vector<std::string> tool,
                         const std::vector<std::string>& command, const std::string& pattern) {
  tool.insert(tool.end(), command.begin(), command.end());
  std::string text;
  try {
    runCommand(top, tool);
    std::ifstream in(pattern);
    std::stringstream content;
    content << in.rdbuf();
    text = content.str();
  } catch (const std::runtime_error&) {
    // The tool may not count here (no permission for the event): no figure.
  }
  ::unlink(pattern.c_str());
  return text;
}

// perf counts every system call of every thread without slowing any (as
// tracing each one would, which changes how often threads meet on a lock).
long countedByPerf(const fs::path& top, const std::vector<std::string>& command) {
  if (::access("/usr/bin/perf", X_OK) != 0) return -1;
  const std::string pattern = temporaryFile("kembrix-perf-");
  const std::string text = outputOfTool(
      top, {"/usr/bin/perf", "stat", "-x,", "-e", "raw_syscalls:sys_enter", "-o", pattern}, command,
      pattern);
  static const std::regex countLine(R"((?:^|\n)([0-9]+),[^\n]*raw_syscalls:sys_enter)");
  std::smatch match;
  if (!std::regex_search(text, match, countLine)) return -1;
  return std::stol(match[1]);
}

long countedByStrace(const fs::path& top, const std::vector<std::string>& command) {
  if (::access("/usr/bin/strace", X_OK) != 0) return -1;
  const std::string pattern = temporaryFile("kembrix-strace-");
  const std::string text =
      outputOfTool(top, {"/usr/bin/strace", "-f", "-c", "-o", pattern}, command, pattern);
  // The summary's last line: "100.00 seconds usecs calls errors total".
  static const std::regex totalLine(
      R"((?:^|\n)\s*[0-9.]+\s+[0-9.]+\s+(?:[0-9]+\s+)?([0-9]+)\s+(?:[0-9]+\s+)?total)");
  std::smatch match;
  if (!std::regex_search(text, match, totalLine)) return -1;
  return std::stol(match[1]);
}

}  // namespace

long systemCalls(const fs::path& top, const std::vector<std::string>& command) {
  const long counted = countedByPerf(top, command);
  return counted >= 0 ? counted : countedByStrace(top, command);
}

// Medians of `command` run alternately in `first` and `second`, after one
// warm-up run in each: `program` is the first's, `floor` the second's.
Pair alternate(const fs::path& first, const fs::path& second,
               const std::vector<std::string>& command, int runs) {
  runCommand(first, command);
  runCommand(second, command);
  std::vector<double> firstTimes, secondTimes;
  for (int i = 0; i < runs; ++i) {
    firstTimes.push_back(runCommand(first, command).seconds);
    secondTimes.push_back(runCommand(second, command).seconds);
  }
  return Pair{median(firstTimes), median(secondTimes), 0};
}

void printRow(const std::string& name, const std::string& program, const std::string& floor,
              const std::string& ratio, const std::string& target, bool met) {
  std::printf("%-44s %12s %12s %8s %10s  %s\n", name.c_str(), program.c_str(), floor.c_str(),
              ratio.c_str(), target.c_str(), met ? "met" : "MISSED");
}

std::string seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", s);
  return text;
}

std::string number(double v, const char* unit) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f%s", v, unit);
  return text;
}

Pair coldAgainstFloor(const fs::path& top, const std::vector<std::string>& program,
                      const std::vector<std::string>& floor, int runs) {
  std::vector<double> programTimes, floorTimes;
  Pair pair;
  for (int i = 0; i < runs; ++i) {
    dropCaches();
    Measured p = runCommand(top, program);
    programTimes.push_back(p.seconds);
    pair.programKiB = std::max(pair.programKiB, p.maxResidentKiB);
    dropCaches();
    floorTimes.push_back(runCommand(top, floor).seconds);
  }
  pair.program = median(programTimes);
  pair.floor = median(floorTimes);
  return pair;
}

void printHeading() {
  std::printf("%-44s %12s %12s %8s %10s\n", "scenario", "program", "floor", "ratio", "target");
}

}  // namespace kembrix::bench
