// Times whole runs of the built program on slow storage and on huge areas,
// against the floor program where one applies, and prints medians, ratios
// and peak memory:
//   kembrix_storage_bench [--runs N] [--delay-us D]... [--keep DIR] [--skip-local]
// - one area of 200,000 entries, warm and cold (cold needs root);
// - 1,000 entries in a sub-directory of 100,000 files: the whole run;
// - 20 areas naming one directory of 300,000 files against one such area:
//   peak memory;
// - latency: the trees served through a FUSE pass-through file system that
//   waits D microseconds (500, 2,000 and 10,000 unless given; each
//   --delay-us adds one) in every metadata call, against the floor at the
//   first delay and 256 threads sharing one entry list at every one, in a
//   private mount namespace (needs root and a build with libfuse3; skipped
//   with a message otherwise), the floor through the same mount;
// - a break while a call hangs: SIGINT to a run whose areas are on a mount
//   that waits 3 s in every metadata call, and the times to its stop line,
//   to the exit of the process started and to the end of its output.
// A mismatch of totals between the program and the floor is an error
// (exit status 1); a timing that misses its target is only reported.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_runs.h"
#include "bench/slow_mount.h"
#include "bench/synthetic_bbs.h"

using namespace kembrix;
using namespace kembrix::bench;

namespace fs = std::filesystem;

namespace {

struct Options {
  int runs = 5;
  std::vector<int> delays{500, 2000, 10'000};  // microseconds per metadata call
  std::string keep;
  bool skipLocal = false;
};

struct Programs {
  std::string program;
  std::string floor;
};

fs::path built(const fs::path& work, const std::string& name, const SyntheticBbs& shape) {
  fs::path top = work / name;
  if (!fs::exists(top / "BBS/mwork/farea.dat")) buildSyntheticBbs(top, shape);
  return top;
}

void hugeArea(const fs::path& work, const Programs& run, int runs, bool cold) {
  const fs::path top = built(work, "huge", {.areas = 1, .entries = 200'000});
  const Pair warm = timeAgainstFloor(top, {run.program, "0"}, {run.floor}, runs, true);
  printRow("1 area x 200,000, warm", seconds(warm.program), seconds(warm.floor),
           number(warm.program / warm.floor), "-", true);
  if (!cold) {
    std::printf("1 area x 200,000, cold: skipped (dropping the caches needs root)\n");
    return;
  }
  const Pair c = coldAgainstFloor(top, {run.program, "0"}, {run.floor}, runs);
  printRow("1 area x 200,000, cold", seconds(c.program), seconds(c.floor),
           number(c.program / c.floor), "<= 0.30", c.program / c.floor <= 0.3);
}

void subdirectory(const fs::path& work, const Programs& run, int runs) {
  const SyntheticBbs shape{.areas = 1,
                           .entries = 1000,
                           .lowerCaseOnDisk = true,
                           .subdirectory = "S",
                           .otherFiles = 99'000};
  const fs::path top = built(work, "subdirectory", shape);
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(runs));
  for (int i = 0; i < runs; ++i) times.push_back(runCommand(top, {run.program, "0"}).seconds);
  if (programTotals(top) != "1 1000 " + std::to_string([] {
                              std::uint64_t bytes = 0;
                              for (int e = 1; e <= 1000; ++e) bytes += syntheticFileSize(1, e);
                              return bytes;
                            }()) +
                                "\n") {
    throw std::runtime_error("wrong totals in " + top.string() + ": " + programTotals(top));
  }
  const double t = median(times);
  printRow("1,000 entries in a 100,000-file sub-directory", seconds(t), "", "", "< 2 s", t < 2.0);
}

long peakKiB(const fs::path& top, const Programs& run, int runs) {
  long peak = 0;
  for (int i = 0; i < runs; ++i) {
    peak = std::max(peak, runCommand(top, {run.program, "0"}).maxResidentKiB);
  }
  return peak;
}

void sharedDirectory(const fs::path& work, const Programs& run, int runs) {
  // Names in the listings in upper case and on disk in lower case, so every
  // area needs the directory's index.
  const SyntheticBbs one{.areas = 1,
                         .entries = 2000,
                         .lowerCaseOnDisk = true,
                         .oneSharedDirectory = true,
                         .otherFiles = 298'000};
  SyntheticBbs twenty = one;
  twenty.areas = 20;
  const fs::path oneTop = built(work, "shared1", one);
  const fs::path twentyTop = built(work, "shared20", twenty);
  const long oneKiB = peakKiB(oneTop, run, runs);
  const long twentyKiB = peakKiB(twentyTop, run, runs);
  const double ratio = static_cast<double>(twentyKiB) / static_cast<double>(oneKiB);
  printRow("peak memory, 20 areas / 1 area, 300,000-file dir",
           number(static_cast<double>(twentyKiB) / 1024.0, " MiB"),
           number(static_cast<double>(oneKiB) / 1024.0, " MiB"), number(ratio), "<= 2",
           ratio <= 2.0);
}

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// When a break was acted on, and when the caller's process and its output
// were gone.
struct BreakTimes {
  double stopLine = -1;     // seconds from the signal to the stop line on standard error
  double exited = 0;        // seconds from the signal to the exit of the process started
  double outputEnded = -1;  // seconds from the signal to the end of its standard output
  int status = -1;          // the exit status, -1 for a kill
};

// The program in `top`, standard output a pipe as cron gives it and
// standard error into `errorFile`; SIGINT once it is surely inside a call
// that hangs. Both are looked at every millisecond until the process is
// gone and its output pipe is at its end.
BreakTimes breakAfter(const fs::path& top, const std::string& program, const fs::path& errorFile,
                      std::chrono::milliseconds after) {
  int output[2];
  if (::pipe2(output, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    const int devNull = ::open("/dev/null", O_RDWR);
    const int error = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(devNull, STDIN_FILENO);
    ::dup2(output[1], STDOUT_FILENO);
    ::dup2(error, STDERR_FILENO);
    if (::chdir(top.c_str()) != 0) ::_exit(126);
    // Started from a script's background job, the bench has SIGINT ignored,
    // and the program would keep it so.
    ::signal(SIGINT, SIG_DFL);
    ::execl(program.c_str(), program.c_str(), "0", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(output[1]);
  std::this_thread::sleep_for(after);
  using Clock = std::chrono::steady_clock;
  const auto sent = Clock::now();
  auto since = [&] { return std::chrono::duration<double>(Clock::now() - sent).count(); };
  ::kill(child, SIGINT);
  BreakTimes times;
  int status = 0;
  bool reaped = false;
  // A run that never lets go of its output is given up on after 10 s.
  while ((!reaped || times.outputEnded < 0) && since() < 10) {
    std::error_code ignored;
    if (times.stopLine < 0 && fs::file_size(errorFile, ignored) > 0) times.stopLine = since();
    char drained[4096];
    if (times.outputEnded < 0 && ::read(output[0], drained, sizeof drained) == 0) {
      times.outputEnded = since();
    }
    if (!reaped && ::waitpid(child, &status, WNOHANG) == child) {
      reaped = true;
      times.exited = since();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::close(output[0]);
  if (!reaped) {
    ::waitpid(child, &status, 0);
    times.exited = since();
  }
  if (times.stopLine < 0) times.stopLine = times.exited;
  times.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return times;
}

// The break must not wait for the hung call: the run leaves it behind,
// keeps yesterday's list and leaves no new file, and the process the
// caller started is gone with its output at once, while the one stuck in
// the host waits out the share.
void breakWhileHung(const fs::path& hungTop, const Programs& run) {
  const fs::path display = hungTop / "BBS/display/dirs0.bbs";
  {
    std::ofstream old(display, std::ios::binary | std::ios::trunc);
    old << "yesterday's list";
  }
  const fs::path errorFile = hungTop / "stderr.txt";
  const BreakTimes times =
      breakAfter(hungTop, run.program, errorFile, std::chrono::milliseconds(1000));
  const bool kept = fileText(display) == "yesterday's list" &&
                    !fs::exists(hungTop / "BBS/display/.dirs0.bbs.kembrix-new");
  const bool said =
      fileText(errorFile).find("while a host call had not returned") != std::string::npos;
  const std::string outputEnded =
      times.outputEnded < 0 ? "never (10 s)" : seconds(times.outputEnded);
  std::printf(
      "break while every metadata call hangs 3 s: stop line %s after the signal, "
      "process gone after %s, its output ended after %s, status %d, yesterday's list %s, "
      "stop line %s\n",
      seconds(times.stopLine).c_str(), seconds(times.exited).c_str(), outputEnded.c_str(),
      times.status, kept ? "kept" : "NOT kept", said ? "written" : "MISSING");
  printRow("SIGINT while a call hangs 3 s: stop line", seconds(times.stopLine), "-", "-",
           "<= 0.5 s", times.stopLine <= 0.5 && times.status == 0 && kept && said);
  const double gone = std::max(times.exited, times.outputEnded < 0 ? 10.0 : times.outputEnded);
  printRow("SIGINT while a call hangs 3 s: process and output gone", seconds(gone), "-", "-",
           "<= 0.5 s", gone <= 0.5 && times.status == 0);
}

void latency(const fs::path& work, const Programs& run, const Options& options) {
  std::printf("\nslow storage: FUSE pass-through, private mount namespace\n");
  std::string why;
  if (!slowMountBuilt()) {
    std::printf("skipped: built without libfuse3 (install libfuse3-dev and fuse3)\n");
    return;
  }
  // The trees are built before the mount, since the namespace needs this
  // process to have no other thread yet. Their file areas (listings, area
  // directories, files) live on the slow mount, reached through a link at
  // BBS/FILES; the database and the display file stay on the local disk, as
  // on a board whose areas are on a network share.
  const fs::path source = work / "slow-source";
  const fs::path mountPoint = work / "mnt";
  fs::create_directories(source);
  fs::create_directories(mountPoint);
  auto onMount = [&](const std::string& name, const SyntheticBbs& shape) {
    fs::path top = built(work, name, shape);
    if (!fs::is_symlink(top / "BBS/FILES")) {
      fs::rename(top / "BBS/FILES", source / name);
      fs::create_directory_symlink(mountPoint / name, top / "BBS/FILES");
    }
    return top;
  };
  const fs::path one = onMount("slow-one", {.areas = 1, .entries = 5000});
  const fs::path ten = onMount("slow-ten", {.areas = 10, .entries = 2000});
  const fs::path hungSource = work / "hung-source";
  const fs::path hungPoint = work / "hung-mnt";
  fs::create_directories(hungSource);
  fs::create_directories(hungPoint);
  const fs::path hungTop = built(work, "hung", {.areas = 1, .entries = 50});
  if (!fs::is_symlink(hungTop / "BBS/FILES")) {
    fs::rename(hungTop / "BBS/FILES", hungSource / "hung");
    fs::create_directory_symlink(hungPoint / "hung", hungTop / "BBS/FILES");
  }
  if (!makePrivateMountNamespace(why)) {
    std::printf("skipped: %s\n", why.c_str());
    return;
  }
  // The one-thread floor makes every call in turn, so it is timed at the
  // first delay only; the slower ones are held to 256 threads sharing one
  // entry list (about what the storage gives to any number in flight).
  const std::vector<std::string> program{run.program, "0"};
  const std::vector<std::string> floor{run.floor};
  const std::vector<std::string> limit{run.floor, "--threads", "256"};
  struct Row {
    const char* name;
    fs::path tree;
    double floorTarget;  // the program over the floor, at the first delay
    bool atSlowest;      // timed at the slowest delay too
  };
  const Row rows[] = {{"1 area x 5,000", one, 0.05, true}, {"10 areas x 2,000", ten, 0.04, false}};
  bool first = true;
  for (const int delay : options.delays) {
    SlowMount mount(source, mountPoint, std::chrono::microseconds(delay));
    std::printf("\n%d us in every metadata call\n", delay);
    std::printf("%-24s %10s %10s %10s %8s %8s %10s\n", "scenario", "program", "floor", "256 thr",
                "/floor", "/256", "target");
    for (const Row& row : rows) {
      if (!first && delay >= 10'000 && !row.atSlowest) continue;
      runCommand(row.tree, program);
      if (programTotals(row.tree) != runCommand(row.tree, limit).output) {
        throw std::runtime_error("totals differ in " + row.tree.string());
      }
      std::vector<std::vector<std::string>> commands{program, limit};
      if (first) commands.push_back(floor);
      const std::vector<Timed> t = alternateAll(row.tree, commands, options.runs);
      const double overLimit = t[0].seconds / t[1].seconds;
      const double overFloor = first ? t[0].seconds / t[2].seconds : 0;
      const std::string target = first ? "<= " + number(row.floorTarget) + " fl" : "<= 1.50 lim";
      const bool met = first ? overFloor <= row.floorTarget : overLimit <= 1.5;
      std::printf("%-24s %10s %10s %10s %8s %8s %10s  %s\n", row.name,
                  seconds(t[0].seconds).c_str(), first ? seconds(t[2].seconds).c_str() : "-",
                  seconds(t[1].seconds).c_str(), first ? number(overFloor).c_str() : "-",
                  number(overLimit).c_str(), target.c_str(), met ? "met" : "MISSED");
    }
    first = false;
  }
  SlowMount hung(hungSource, hungPoint, std::chrono::seconds(3));
  breakWhileHung(hungTop, run);
}

Options optionsFrom(int argc, char** argv) {
  Options options;
  bool delaysGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    const bool hasValue = i + 1 < argc;
    if (flag == "--runs" && hasValue) {
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (flag == "--delay-us" && hasValue) {
      if (!delaysGiven) options.delays.clear();
      delaysGiven = true;
      options.delays.push_back(std::max(0, std::atoi(argv[++i])));
    } else if (flag == "--keep" && hasValue) {
      options.keep = argv[++i];
    } else if (flag == "--skip-local") {
      options.skipLocal = true;
    } else {
      throw std::invalid_argument("unknown option " + flag);
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = optionsFrom(argc, argv);
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  const fs::path binDir = fs::canonical("/proc/self/exe").parent_path();
  const Programs run{(binDir / "kembrix").string(), (binDir / "kembrix_floor").string()};
  char pattern[] = "/tmp/kembrix-storage-bench-XXXXXX";
  const fs::path work =
      options.keep.empty() ? fs::path(::mkdtemp(pattern)) : fs::path(options.keep);
  int status = 0;
  try {
    std::printf("cores: %ld; %d alternating runs each, medians\n", usableCores(), options.runs);
    if (!options.skipLocal) {
      printHeading();
      const bool cold = mayDropCaches();
      hugeArea(work, run, options.runs, cold);
      subdirectory(work, run, options.runs);
      sharedDirectory(work, run, options.runs);
    }
    latency(work, run, options);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "error: %s\n", error.what());
    status = 1;
  }
  if (options.keep.empty()) fs::remove_all(work);
  return status;
}
