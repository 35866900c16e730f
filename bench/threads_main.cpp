// The program with the number of worker threads fixed, for the benchmark's
// sweep only (never installed):
//   kembrix_threads THREADS[/LEAST/MOST] [level]
// THREADS 0 is the one-thread mode. LEAST and MOST bound the look-up
// threads (0/0: each worker looks up its own entries); without them the
// look-ups are those the host's plan gives. The shipped program has no such
// setting: it takes its plan from the machine.
#include <cstdlib>
#include <new>
#include <span>

#include "app/host_run.h"
#include "platform/host_capacity.h"

using namespace kembrix;

namespace {

unsigned numberAt(const char*& text) {
  char* end = nullptr;
  const auto value = static_cast<unsigned>(std::strtoul(text, &end, 10));
  text = *end == '/' ? end + 1 : end;
  return value;
}

LookaheadPlan planFrom(const char* text) {
  const unsigned threads = numberAt(text);
  if (threads == 0) return LookaheadPlan::oneThread();
  LookaheadPlan plan{threads, std::size_t{threads} * 2, lookaheadPlanFor(hostCapacity()).lookups};
  if (*text != '\0') {
    plan.lookups.least = numberAt(text);
    plan.lookups.most = numberAt(text);
  }
  return plan;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const LookaheadPlan plan = planFrom(argv[1]);
  const std::span<const char* const> words(argv + 2, static_cast<std::size_t>(argc - 2));
  try {
    return runOnThisHost(words, plan);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}
