// Times kembrix-view rendering a large list to a web page, and prints the
// time (median of the runs) and the most memory it held resident:
//   kembrix_view_bench [--runs N] [--areas N] [--keep DIR]
// The list is the one the built program writes for a synthetic BBS of N
// areas (10,000 by default), one file each, so it has one page per 14 areas.
// Not a test: nothing here fails on a figure.
//
// A child's peak memory counts what it held before it started the viewer,
// and a child starts as a copy of this process: so, once the BBS is built
// (which leaves this process large), the measuring is done by a fresh image
// of this program (--measure), which stays small.
#include <unistd.h>

#include <algorithm>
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

int measure(const fs::path& work, int runs, int areas, bool removeAfter) {
  const fs::path binDir = fs::canonical("/proc/self/exe").parent_path();
  const std::string viewer = (binDir / "kembrix-view").string();
  const fs::path list = work / "bbs/BBS/display/dirs0.bbs";
  const fs::path page = work / "dirs0.html";
  int status = 0;
  try {
    std::vector<double> times;
    long peakKiB = 0;
    for (int run = 0; run < runs + 1; ++run) {
      const Measured m =
          runCommand(work, {"/bin/sh", "-c", "exec \"$0\" --html --board-name Bench \"$1\" >\"$2\"",
                            viewer, list.string(), page.string()});
      if (run == 0) continue;  // the warm-up run
      times.push_back(m.seconds);
      peakKiB = std::max(peakKiB, m.maxResidentKiB);
    }
    std::printf(
        "kembrix-view --html, a list of %d areas (%ju bytes, %d pages) to one page of %ju "
        "bytes: %s (median of %d), peak memory %.2f MiB\n",
        areas, static_cast<std::uintmax_t>(fs::file_size(list)), (areas + 13) / 14,
        static_cast<std::uintmax_t>(fs::file_size(page)), seconds(median(times)).c_str(), runs,
        static_cast<double>(peakKiB) / 1024.0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kembrix_view_bench: %s\n", e.what());
    status = 1;
  }
  if (removeAfter) fs::remove_all(work);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  int areas = 10000;
  std::string keep;
  std::string measureIn;
  bool removeAfter = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--runs") {
      runs = std::max(1, std::atoi(argv[i + 1]));
    } else if (flag == "--areas") {
      areas = std::atoi(argv[i + 1]);
    } else if (flag == "--keep") {
      keep = argv[i + 1];
    } else if (flag == "--measure") {
      measureIn = argv[i + 1];
    } else if (flag == "--remove") {
      removeAfter = std::string(argv[i + 1]) == "yes";
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (!measureIn.empty()) return measure(measureIn, runs, areas, removeAfter);

  const fs::path binDir = fs::canonical("/proc/self/exe").parent_path();
  char pattern[] = "/tmp/kembrix-view-bench-XXXXXX";
  const fs::path work = keep.empty() ? fs::path(::mkdtemp(pattern)) : fs::path(keep);
  try {
    const fs::path top = work / "bbs";
    if (!fs::exists(top / "BBS/mwork/farea.dat")) {
      buildSyntheticBbs(top, {.areas = areas, .entries = 1});
    }
    runCommand(top, {(binDir / "kembrix").string(), "0"});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kembrix_view_bench: %s\n", e.what());
    if (keep.empty()) fs::remove_all(work);
    return 1;
  }
  std::vector<std::string> words = {(binDir / "kembrix_view_bench").string(),
                                    "--measure",
                                    work.string(),
                                    "--runs",
                                    std::to_string(runs),
                                    "--areas",
                                    std::to_string(areas),
                                    "--remove",
                                    keep.empty() ? "yes" : "no"};
  std::vector<char*> argvOut;
  argvOut.reserve(words.size() + 1);
  for (std::string& word : words) argvOut.push_back(word.data());
  argvOut.push_back(nullptr);
  ::execv(argvOut[0], argvOut.data());
  std::perror("kembrix_view_bench: execv");
  return 1;
}
