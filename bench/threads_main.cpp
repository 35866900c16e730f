// The program with the number of worker threads fixed, for the benchmark's
// sweep only (never installed):
//   kembrix_threads THREADS [level]
// THREADS 0 is the one-thread mode. The shipped program has no such
// setting: it takes its plan from the machine.
#include <cstdlib>
#include <new>
#include <span>

#include "app/host_run.h"

using namespace kembrix;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const auto threads = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
  const LookaheadPlan plan =
      threads == 0 ? LookaheadPlan::oneThread() : LookaheadPlan{threads, std::size_t{threads} * 2};
  const std::span<const char* const> words(argv + 2, static_cast<std::size_t>(argc - 2));
  try {
    return runOnThisHost(words, plan);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
