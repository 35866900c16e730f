// Times whole runs of the built program against the floor program on
// synthetic BBS trees, alternating the two, and prints medians and ratios.
//   kembrix_bench [--runs N] [--areas N] [--entries M] [--keep DIR]
// A mismatch of totals between the program and the floor is an error
// (exit status 1); a timing that misses its target is only reported.
#include <fcntl.h>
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
    std::vector<char*> argv;
    std::vector<std::string> copies(command);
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
  char pattern[] = "/tmp/kembrix-bench-XXXXXX";
  const fs::path work = keep.empty() ? fs::path(::mkdtemp(pattern)) : fs::path(keep);
  int status = 0;
  try {
    auto build = [&](const std::string& name, const SyntheticBbs& spec) {
      fs::path top = work / name;
      if (!fs::exists(top / "BBS/mwork/farea.dat")) buildSyntheticBbs(top, spec);
      return top;
    };
    std::printf("cores: %ld; %d alternating runs each, medians; warm file cache\n",
                ::sysconf(_SC_NPROCESSORS_ONLN), runs);
    std::printf("%-44s %12s %12s %8s %10s\n", "scenario", "program", "floor", "ratio", "target");
    const std::string size = std::to_string(areas) + " x " + std::to_string(entries);

    fs::path exact = build("exact", {areas, entries, false, true, 0});
    Pair e = timeAgainstFloor(exact, {program, "0"}, {floor}, runs, true);
    printRow("exact-case names, " + size, seconds(e.program), seconds(e.floor),
             number(e.program / e.floor), "<= 1.15", e.program / e.floor <= 1.15);

    fs::path lower = build("lower", {areas, entries, true, true, 0});
    Pair l = timeAgainstFloor(lower, {program, "0"}, {floor, "--lower"}, runs, true);
    printRow("lower case on disk, " + size, seconds(l.program), seconds(l.floor),
             number(l.program / l.floor), "<= 1.5", l.program / l.floor <= 1.5);

    fs::path twice = build("twice", {areas, entries * 2, false, true, 0});
    Pair t = timeAgainstFloor(twice, {program, "0"}, {floor}, runs, true);
    printRow("twice the entries vs " + size, seconds(t.program), seconds(e.program),
             number(t.program / e.program), "<= 2.1", t.program / e.program <= 2.1);

    printRow("peak memory, " + size, number(static_cast<double>(e.programKiB) / 1024.0, " MiB"), "",
             "", "< 8 MiB", e.programKiB < 8 * 1024);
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
  } catch (const std::exception& error) {
    std::fprintf(stderr, "error: %s\n", error.what());
    status = 1;
  }
  if (keep.empty()) fs::remove_all(work);
  return status;
}
