#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kembrix::bench {

// One run of a command: its time, the most memory it held resident, and
// what it wrote on standard output.
struct Measured {
  double seconds = 0;
  double cpuSeconds = 0;  // user and system time of the command and its threads
  long maxResidentKiB = 0;
  std::string output;
};

// Runs a command in `directory`, standard output captured. Throws
// std::runtime_error when it cannot be run or does not exit with 0.
Measured runCommand(const std::filesystem::path& directory,
                    const std::vector<std::string>& command);

double median(std::vector<double> values);

// Area lines, files and bytes of the display file the program wrote below
// `top`, in the floor program's words ("areas files bytes").
std::string programTotals(const std::filesystem::path& top);

// Writes back dirty pages and drops the page, dentry and inode caches, so the
// next run reads from the device. False when this process may not.
bool dropCaches();
// Whether caches can be dropped (root); drops them once to find out.
bool mayDropCaches();

// Processors this process may run on (taskset narrows them).
long usableCores();

// The median of `runs` runs of `command`, each after the caches were dropped.
double coldMedian(const std::filesystem::path& top, const std::vector<std::string>& command,
                  int runs);
// The median of `runs` warm runs of `command`, after one to warm the cache.
double warmMedian(const std::filesystem::path& top, const std::vector<std::string>& command,
                  int runs);

struct Pair {
  double program = 0;
  double floor = 0;
  long programKiB = 0;
  double programCpu = 0;  // medians of the processor time each took
  double floorCpu = 0;
};

// Medians of wall and processor time of several commands run in turn.
struct Timed {
  double seconds = 0;
  double cpuSeconds = 0;
  long maxResidentKiB = 0;  // the most of any run
};

// Runs each command once to warm up, then all of them in turn `runs`
// times; the medians of each, in the order given.
std::vector<Timed> alternateAll(const std::filesystem::path& top,
                                const std::vector<std::vector<std::string>>& commands, int runs);

// The system calls one run of `command` makes in all (every thread),
// counted by perf where it may count them, else by strace; -1 with neither.
long systemCalls(const std::filesystem::path& top, const std::vector<std::string>& command);

// Alternates the two commands `runs` times after one warm-up run each; with
// `compareTotals`, first checks that the program's display file and the
// floor's output give the same totals (std::runtime_error when not).
Pair timeAgainstFloor(const std::filesystem::path& top, const std::vector<std::string>& program,
                      const std::vector<std::string>& floor, int runs, bool compareTotals);

// The same, with the caches dropped before every run of either.
Pair coldAgainstFloor(const std::filesystem::path& top, const std::vector<std::string>& program,
                      const std::vector<std::string>& floor, int runs);

// Medians of `command` run alternately in `first` and `second`, after one
// warm-up run in each: `program` is the first's, `floor` the second's.
Pair alternate(const std::filesystem::path& first, const std::filesystem::path& second,
               const std::vector<std::string>& command, int runs);

// One row of the table: scenario, program, floor, ratio, target, met.
void printRow(const std::string& name, const std::string& program, const std::string& floor,
              const std::string& ratio, const std::string& target, bool met);
void printHeading();
std::string seconds(double s);
std::string number(double v, const char* unit = "");

}  // namespace kembrix::bench
