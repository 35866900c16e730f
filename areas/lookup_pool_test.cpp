#include "areas/lookup_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "areas/area_directory.h"
#include "testing/bbs_tree.h"
#include "testing/tree_run.h"

namespace kembrix {

namespace {

// One step of a growth table: the pool's state when it asks, and the
// threads it should be told to add.
struct GrowthAsk {
  std::int64_t now;
  std::uint64_t completed;
  std::size_t threads;
  std::size_t add;
};

struct GrowthCase {
  const char* label;
  std::size_t most;
  std::vector<GrowthAsk> asks;
  bool grownOut;
};

class Growth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(Growth, AddsThreadsWhileTheyPay) {
  LookupGrowth growth(GetParam().most);
  std::size_t step = 0;
  for (const GrowthAsk& ask : GetParam().asks) {
    EXPECT_EQ(growth.threadsToAdd(ask.now, ask.completed, ask.threads), ask.add)
        << GetParam().label << ", ask " << step;
    ++step;
  }
  EXPECT_EQ(growth.grownOut(), GetParam().grownOut) << GetParam().label;
}

constexpr std::int64_t kMs = 1'000'000;

INSTANTIATE_TEST_SUITE_P(
    Steps, Growth,
    ::testing::Values(
        // The first sign of waits starts many threads at once.
        GrowthCase{"firstSignStartsSixtyFour", 256, {{0, 0, 8, 56}}, false},
        GrowthCase{"firstSignAtLeastDoubles", 256, {{0, 0, 40, 40}}, false},
        GrowthCase{"firstSignStaysWithinTheMost", 4, {{0, 0, 1, 3}}, false},
        // A step is weighed once it ran a millisecond and made a look-up
        // per thread; each gain of a sixth or more doubles the threads.
        GrowthCase{"tooSoonToWeigh", 256, {{0, 0, 8, 56}, {kMs / 2, 1000, 64, 0}}, false},
        GrowthCase{"tooFewLookupsToWeigh", 256, {{0, 0, 8, 56}, {2 * kMs, 63, 64, 0}}, false},
        GrowthCase{
            "gainsDoubleUntilTheMost",
            256,
            {{0, 0, 8, 56}, {kMs, 64, 64, 64}, {2 * kMs, 192, 128, 128}, {3 * kMs, 448, 256, 0}},
            true},
        GrowthCase{
            "noGainStopsForGood",
            256,
            {{0, 0, 8, 56}, {kMs, 64, 64, 64}, {3 * kMs, 192, 128, 0}, {9 * kMs, 9999, 128, 0}},
            true},
        GrowthCase{"atTheMostFromTheStart", 8, {{0, 0, 8, 0}}, true}),
    [](const auto& test) { return std::string(test.param.label); });

// The pool's clock and wait count, moved by the look-ups themselves.
class FakeSensors : public LookupSensors {
 public:
  std::int64_t now() override { return clock.load(); }
  std::uint64_t waitsOfThisThread() override {
    ++waitCountReads;
    return waits.load();
  }
  std::atomic<std::int64_t> clock{0};
  std::atomic<std::uint64_t> waits{0};
  std::atomic<int> waitCountReads{0};
};

// Every look-up takes `took` nanoseconds of the fake clock, and waits on
// the storage when `waits`.
class TimedLookups : public ForwardingFileSystem {
 public:
  TimedLookups(FileSystem& target, FakeSensors& sensors, std::int64_t took, bool waits)
      : ForwardingFileSystem(target), sensors_(sensors), took_(took), waits_(waits) {}
  HostResult<FileInfo> statAt(int dir, const std::string& name) override {
    sensors_.clock += took_;
    if (waits_) ++sensors_.waits;
    return ForwardingFileSystem::statAt(dir, name);
  }

 private:
  FakeSensors& sensors_;
  std::int64_t took_;
  bool waits_;
};

struct WatchCase {
  const char* label;
  std::int64_t took;
  bool waits;
  bool slowSeen;
  int waitCountReads;  // after 100 look-ups
};

class Watch : public ::testing::TestWithParam<WatchCase> {};

TEST_P(Watch, WeighsOnlyTheLookUpAfterALongOne) {
  BbsTree tree;
  tree.writeFile("AREA/A.ZIP", "x");
  TreeFileSystem fs(tree);
  FakeSensors sensors;
  TimedLookups timed(fs, sensors, GetParam().took, GetParam().waits);
  LookupPool pool({2, 8}, sensors);
  AreaNotes notes;
  const std::string directory = "AREA";
  const PathStarts starts;  // the area keeps a reference to it
  AreaDirectory area(timed, starts, directory, notes, &pool.indexes());
  area.open();
  LookupWatch watch;
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(pool.lookUpHere(area, "A.ZIP", watch).length, 1u) << GetParam().label;
    // The first look-up is never weighed; the second is when the first
    // took long, and a wait seen there is enough.
    if (i == 0) {
      EXPECT_FALSE(pool.slowSeen()) << GetParam().label;
    }
  }
  EXPECT_EQ(pool.slowSeen(), GetParam().slowSeen) << GetParam().label;
  EXPECT_EQ(sensors.waitCountReads.load(), GetParam().waitCountReads) << GetParam().label;
  EXPECT_TRUE(pool.worthSpreading(1) == GetParam().slowSeen) << GetParam().label;
  // Looking up on the area's own thread starts no pool thread.
  EXPECT_EQ(pool.threadCount(), 0u) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(Storage, Watch,
                         ::testing::Values(
                             // The cache answers in microseconds: no wait count is ever read.
                             WatchCase{"warmDisk", 2'000, false, false, 0},
                             // A share: the second look-up is weighed, sees its wait, and
                             // nothing is read after.
                             WatchCase{"slowShare", 2'000'000, true, true, 2},
                             // Long look-ups of a busy machine that never wait: each one after
                             // a long one is weighed, and none spreads the area.
                             WatchCase{"preemptedNotWaiting", 2'000'000, false, false, 198}),
                         [](const auto& test) { return std::string(test.param.label); });

// Notes the most batches the pool held queued at any look-up.
class QueueWatch : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  HostResult<FileInfo> statAt(int dir, const std::string& name) override {
    if (pool != nullptr) {
      const std::size_t queued = pool->queuedBatches();
      std::size_t seen = mostQueued.load();
      while (queued > seen && !mostQueued.compare_exchange_weak(seen, queued)) {
      }
    }
    return ForwardingFileSystem::statAt(dir, name);
  }
  LookupPool* pool = nullptr;
  std::atomic<std::size_t> mostQueued{0};
};

struct BoundCase {
  const char* label;
  LookupBounds bounds;
};

class QueueBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(QueueBound, HoldsAFewBatchesWhateverStarts) {
  BbsTree tree;
  tree.writeFile("AREA/A.ZIP", "xy");
  TreeFileSystem fs(tree);
  QueueWatch watched(fs);
  LookupPool pool(GetParam().bounds);
  watched.pool = &pool;
  AreaNotes notes;
  const std::string directory = "AREA";
  const PathStarts starts;  // the area keeps a reference to it
  AreaDirectory area(watched, starts, directory, notes, &pool.indexes());
  area.open();
  constexpr int kNames = 20'000;  // 79 batches of 256
  LookupSums sums;
  {
    AreaLookups lookups(pool, area);
    for (int i = 0; i < kNames; ++i) lookups.add(i % 2 == 0 ? "A.ZIP" : "NONE.ZIP");
    sums = lookups.finish();
  }
  EXPECT_EQ(sums.bytes, 2u * kNames / 2) << GetParam().label;
  EXPECT_EQ(sums.named, kNames) << GetParam().label;
  EXPECT_EQ(sums.found, kNames / 2) << GetParam().label;
  // One area keeps four batches in flight and a fifth being settled.
  EXPECT_LE(watched.mostQueued.load(), 5u) << GetParam().label;
  EXPECT_LE(pool.queuedBatches(), 5u) << GetParam().label;
  EXPECT_LE(pool.threadCount(), GetParam().bounds.least) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(Pools, QueueBound,
                         ::testing::Values(BoundCase{"noThreadStarts", {0, 0}},
                                           BoundCase{"oneThread", {1, 1}},
                                           BoundCase{"eightThreads", {8, 8}}),
                         [](const auto& test) { return std::string(test.param.label); });

}  // namespace

}  // namespace kembrix
