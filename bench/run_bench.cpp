// Times whole runs of the built program against the floor program on
// synthetic BBS trees, alternating the two, and prints medians and ratios:
// warm file cache, then cold (caches dropped before every run, when run as
// root), then a sweep of worker thread counts through kembrix_threads.
//   kembrix_bench [--runs N] [--areas N] [--entries M] [--keep DIR] [--huge]
// First the shapes of a board side by side (1,000 areas of 100 entries,
// 100 of 2,000, 1,000 of 100 whose listings lie in one directory, and with
// --huge 4 of 250,000): the program, the one-thread
// floor and 16 threads sharing one entry list, wall and processor time, and
// the system calls each makes per area besides one look-up per entry.
// A mismatch of totals between the program and the floor is an error
// (exit status 1); a timing that misses its target is only reported.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_runs.h"
#include "bench/synthetic_bbs.h"

using namespace kembrix;
using namespace kembrix::bench;

namespace fs = std::filesystem;

namespace {

struct BoardShape {
  int areas;
  int entries;
  bool listingsInOneDirectory = false;
};

struct Commands {
  std::string program;
  std::string floor;
};

// System calls per area besides the one look-up each entry costs; "-"
// with neither perf nor strace.
std::string callsPerArea(const fs::path& top, const std::vector<std::string>& command,
                         const BoardShape& shape) {
  const long calls = systemCalls(top, command);
  if (calls < 0) return "-";
  const double entries = static_cast<double>(shape.areas) * shape.entries;
  return number((static_cast<double>(calls) - entries) / shape.areas);
}

// The program, the one-thread floor and 16 threads sharing one entry list,
// side by side on each shape, with the ratios the shapes of a board are
// held to on 1,000 x 100.
template <typename Build>
void compareShapes(const std::vector<BoardShape>& shapes, Build build, const Commands& run,
                   int runs) {
  std::printf("%-18s %9s %9s %9s %7s %7s %9s %9s %7s %9s %9s\n", "tree", "program", "floor",
              "16 thr", "/floor", "/16 thr", "cpu prog", "cpu floor", "/floor", "calls/a",
              "floor c/a");
  for (const BoardShape& shape : shapes) {
    const fs::path top = build(shape);
    const std::vector<std::string> program{run.program, "0"};
    const std::vector<std::string> floor{run.floor};
    const std::vector<std::string> limit{run.floor, "--threads", "16"};
    timeAgainstFloor(top, program, floor, 1, true);  // the totals agree
    const std::vector<Timed> t = alternateAll(top, {program, floor, limit}, runs);
    const std::string name = std::to_string(shape.areas) + " x " + std::to_string(shape.entries) +
                             (shape.listingsInOneDirectory ? ", lists" : "");
    std::printf("%-18s %9s %9s %9s %7s %7s %9s %9s %7s %9s %9s\n", name.c_str(),
                seconds(t[0].seconds).c_str(), seconds(t[1].seconds).c_str(),
                seconds(t[2].seconds).c_str(), number(t[0].seconds / t[1].seconds).c_str(),
                number(t[0].seconds / t[2].seconds).c_str(), seconds(t[0].cpuSeconds).c_str(),
                seconds(t[1].cpuSeconds).c_str(), number(t[0].cpuSeconds / t[1].cpuSeconds).c_str(),
                callsPerArea(top, program, shape).c_str(), callsPerArea(top, floor, shape).c_str());
    if (shape.areas == 1000 && shape.entries == 100 && !shape.listingsInOneDirectory) {
      std::printf(
          "  goals on 1000 x 100: wall <= 0.30 x floor %s, <= 1.50 x 16 threads %s, "
          "cpu <= 1.50 x floor %s\n",
          t[0].seconds <= 0.3 * t[1].seconds ? "met" : "MISSED",
          t[0].seconds <= 1.5 * t[2].seconds ? "met" : "MISSED",
          t[0].cpuSeconds <= 1.5 * t[1].cpuSeconds ? "met" : "MISSED");
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  int areas = 100;
  int entries = 2000;
  std::string keep;
  bool huge = false;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--huge") {
      huge = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "option %s needs a value\n", argv[i]);
      return 2;
    }
    const char* value = argv[++i];
    if (flag == "--runs") {
      runs = std::atoi(value);
    } else if (flag == "--areas") {
      areas = std::atoi(value);
    } else if (flag == "--entries") {
      entries = std::atoi(value);
    } else if (flag == "--keep") {
      keep = value;
    } else {
      std::fprintf(stderr, "unknown option %s\n", flag.c_str());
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
    auto build = [&](const std::string& name, const SyntheticBbs& shape) {
      fs::path top = work / name;
      if (!fs::exists(top / "BBS/mwork/farea.dat")) buildSyntheticBbs(top, shape);
      return top;
    };
    const long cores = usableCores();
    std::printf("cores: %ld; %d alternating runs each, medians; warm file cache\n", cores, runs);
    // The listings of the last shape lie in one directory, apart from the
    // areas' files.
    std::vector<BoardShape> shapes{{1000, 100}, {100, 2000}, {1000, 100, true}};
    if (huge) shapes.push_back({4, 250'000});
    compareShapes(
        shapes,
        [&](const BoardShape& shape) {
          return build("shape" + std::to_string(shape.areas) + "x" + std::to_string(shape.entries) +
                           (shape.listingsInOneDirectory ? "lists" : ""),
                       {.areas = shape.areas,
                        .entries = shape.entries,
                        .listingsInOneDirectory = shape.listingsInOneDirectory});
        },
        {program, floor}, runs);
    std::printf("\n");
    printHeading();
    const std::string size = std::to_string(areas) + " x " + std::to_string(entries);

    fs::path exact = build("exact", {.areas = areas, .entries = entries});
    Pair e = timeAgainstFloor(exact, {program, "0"}, {floor}, runs, true);
    // Measured ahead on worker threads: well under the floor with many
    // cores, and no slower than one thread's best with two.
    const double warmTarget = cores >= 8 ? 0.4 : 1.15;
    printRow("exact-case names, " + size, seconds(e.program), seconds(e.floor),
             number(e.program / e.floor), "<= " + number(warmTarget),
             e.program / e.floor <= warmTarget);

    fs::path lower = build("lower", {.areas = areas, .entries = entries, .lowerCaseOnDisk = true});
    Pair l = timeAgainstFloor(lower, {program, "0"}, {floor, "--lower"}, runs, true);
    printRow("lower case on disk, " + size, seconds(l.program), seconds(l.floor),
             number(l.program / l.floor), "<= 1.5", l.program / l.floor <= 1.5);
    printRow("peak memory, lower case on disk, " + size,
             number(static_cast<double>(l.programKiB) / 1024.0, " MiB"), "", "", "< 8 MiB",
             l.programKiB < 8L * 1024);

    fs::path twice = build("twice", {.areas = areas, .entries = entries * 2});
    timeAgainstFloor(twice, {program, "0"}, {floor}, 1, true);  // the totals agree
    // The two sizes alternate, so a busy moment of the machine falls on both.
    Pair t = alternate(twice, exact, {program, "0"}, runs);
    printRow("twice the entries vs " + size, seconds(t.program), seconds(t.floor),
             number(t.program / t.floor), "<= 2.1", t.program / t.floor <= 2.1);

    printRow("peak memory, " + size, number(static_cast<double>(e.programKiB) / 1024.0, " MiB"), "",
             "", "< 8 MiB", e.programKiB < 8L * 1024);
    fs::path small = build("lines1k", {.areas = 1, .entries = 1000, .createFiles = false});
    fs::path large = build("lines1m", {.areas = 1, .entries = 1'000'000, .createFiles = false});
    Pair s = timeAgainstFloor(small, {program, "0"}, {floor}, 1, true);
    Pair g = timeAgainstFloor(large, {program, "0"}, {floor}, 1, true);
    printRow("peak memory, 1,000 / 1,000,000 lines",
             number(static_cast<double>(s.programKiB) / 1024.0, " MiB"),
             number(static_cast<double>(g.programKiB) / 1024.0, " MiB"),
             number(static_cast<double>(g.programKiB) / static_cast<double>(s.programKiB)), "same",
             g.programKiB <= s.programKiB + 512);

    fs::path records = build(
        "records", {.areas = 0, .entries = 0, .createFiles = false, .recordsAboveLimit = 32767});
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
