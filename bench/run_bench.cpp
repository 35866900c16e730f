// Times whole runs of the built program against the floor program on
// synthetic BBS trees, alternating the two, and prints medians and ratios:
// warm file cache, then cold (caches dropped before every run, when run as
// root), then a sweep of worker thread counts through kembrix_threads.
//   kembrix_bench [--runs N] [--areas N] [--entries M] [--keep DIR]
// A mismatch of totals between the program and the floor is an error
// (exit status 1); a timing that misses its target is only reported.
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/synthetic_bbs.h"

using namespace kembrix;

namespace fs = std::filesystem;

namespace {

struct Measured {
  double seconds = 0;
  long maxResidentKiB = 0;
  std::string output;
};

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

struct Pair {
  double program = 0;
  double floor = 0;
  long programKiB = 0;
};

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
  std::vector<double> programTimes, floorTimes;
  Pair pair;
  for (int i = 0; i < runs; ++i) {
    Measured p = runCommand(top, program);
    programTimes.push_back(p.seconds);
    pair.programKiB = std::max(pair.programKiB, p.maxResidentKiB);
    floorTimes.push_back(runCommand(top, floor).seconds);
  }
  pair.program = median(programTimes);
  pair.floor = median(floorTimes);
  return pair;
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

std::string number(double v, const char* unit = "") {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f%s", v, unit);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  int areas = 100;
  int entries = 2000;
  std::string keep;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--runs")
      runs = std::atoi(argv[i + 1]);
    else if (flag == "--areas")
      areas = std::atoi(argv[i + 1]);
    else if (flag == "--entries")
      entries = std::atoi(argv[i + 1]);
    else if (flag == "--keep")
      keep = argv[i + 1];
    else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (runs < 1) runs = 1;
  const fs::path binDir = fs::canonical("/proc/self/exe").parent_path();
  const std::string program = (binDir / "kembrix").string();
  const std::string floor = (binDir / "kembrix_floor").string();
  const std::string threads = (binDir / "kembrix_threads").string();
  char pattern[] = "/tmp/kembrix-bench-XXXXXX";
  const fs::path work = keep.empty() ? fs::path(::mkdtemp(pattern)) : fs::path(keep);
  int status = 0;
  try {
    auto build = [&](const std::string& name, const SyntheticBbs& spec) {
      fs::path top = work / name;
      if (!fs::exists(top / "BBS/mwork/farea.dat")) buildSyntheticBbs(top, spec);
      return top;
    };
    const long cores = usableCores();
    std::printf("cores: %ld; %d alternating runs each, medians; warm file cache\n", cores, runs);
    std::printf("%-44s %12s %12s %8s %10s\n", "scenario", "program", "floor", "ratio", "target");
    const std::string size = std::to_string(areas) + " x " + std::to_string(entries);

    fs::path exact = build("exact", {areas, entries, false, true, 0});
    Pair e = timeAgainstFloor(exact, {program, "0"}, {floor}, runs, true);
    // Measured ahead on worker threads: well under the floor with many
    // cores, and no slower than one thread's best with two.
    const double warmTarget = cores >= 8 ? 0.4 : 1.15;
    printRow("exact-case names, " + size, seconds(e.program), seconds(e.floor),
             number(e.program / e.floor), "<= " + number(warmTarget),
             e.program / e.floor <= warmTarget);

    fs::path lower = build("lower", {areas, entries, true, true, 0});
    Pair l = timeAgainstFloor(lower, {program, "0"}, {floor, "--lower"}, runs, true);
    printRow("lower case on disk, " + size, seconds(l.program), seconds(l.floor),
             number(l.program / l.floor), "<= 1.5", l.program / l.floor <= 1.5);

    fs::path twice = build("twice", {areas, entries * 2, false, true, 0});
    timeAgainstFloor(twice, {program, "0"}, {floor}, 1, true);  // the totals agree
    // The two sizes alternate, so a busy moment of the machine falls on both.
    Pair t = alternate(twice, exact, {program, "0"}, runs);
    printRow("twice the entries vs " + size, seconds(t.program), seconds(t.floor),
             number(t.program / t.floor), "<= 2.1", t.program / t.floor <= 2.1);

    printRow("peak memory, " + size, number(static_cast<double>(e.programKiB) / 1024.0, " MiB"), "",
             "", "< 8 MiB", e.programKiB < 8L * 1024);
    fs::path small = build("lines1k", {1, 1000, false, false, 0});
    fs::path large = build("lines1m", {1, 1'000'000, false, false, 0});
    Pair s = timeAgainstFloor(small, {program, "0"}, {floor}, 1, true);
    Pair g = timeAgainstFloor(large, {program, "0"}, {floor}, 1, true);
    printRow("peak memory, 1,000 / 1,000,000 lines",
             number(static_cast<double>(s.programKiB) / 1024.0, " MiB"),
             number(static_cast<double>(g.programKiB) / 1024.0, " MiB"),
             number(static_cast<double>(g.programKiB) / static_cast<double>(s.programKiB)), "same",
             g.programKiB <= s.programKiB + 512);

    fs::path records = build("records", {0, 0, false, false, 32767});
    Pair r = timeAgainstFloor(records, {program, "0"}, {floor, "--levels-only"}, runs, false);
    printRow("32,767 records above the limit", seconds(r.program), seconds(r.floor),
             number(r.program / r.floor), "<= 2", r.program / r.floor <= 2);

    std::printf(
        "\nworker threads (kembrix_threads; 0 is the one-thread mode), exact-case names, %s\n",
        size.c_str());
    const bool cold = mayDropCaches();
    std::printf("%-44s %12s %12s %8s\n", "threads", "warm", "cold", "cold/floor");
    const double coldFloor = cold ? coldMedian(exact, {floor}, runs) : 0;
    for (int count : {0, 1, 2, 4, 8, 16}) {
      const std::vector<std::string> command{threads, std::to_string(count), "0"};
      const double warm = warmMedian(exact, command, runs);
      const double coldTime = cold ? coldMedian(exact, command, runs) : 0;
      std::printf("%-44d %12s %12s %8s\n", count, seconds(warm).c_str(),
                  cold ? seconds(coldTime).c_str() : "-",
                  cold ? number(coldTime / coldFloor).c_str() : "-");
    }

    std::printf("\ncold file cache (dropped before every run)\n");
    if (!cold) {
      std::printf("skipped: dropping the caches needs root (/proc/sys/vm/drop_caches)\n");
    } else {
      const double coldProgram = coldMedian(exact, {program, "0"}, runs);
      printRow("exact-case names, " + size, seconds(coldProgram), seconds(coldFloor),
               number(coldProgram / coldFloor), "<= 0.3", coldProgram / coldFloor <= 0.3);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "error: %s\n", error.what());
    status = 1;
  }
  if (keep.empty()) fs::remove_all(work);
  return status;
}
