#include "areas/area_lookahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "areas/area_file.h"
#include "areas/measure_area.h"
#include "dos/errors.h"
#include "platform/mutex.h"
#include "testing/bbs_tree.h"
#include "testing/host_only.h"
#include "testing/process_census.h"
#include "testing/tree_run.h"

namespace kembrix {

namespace {

// Paths of these trees start at the current directory: no drive lines.
const PathStarts kNoDrives{};

struct PlanCase {
  const char* label;
  HostCapacity capacity;
  unsigned threads;
};

class PlanFromTheHost : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanFromTheHost, GivesThreadsTheHostCanCarry) {
  const LookaheadPlan plan = lookaheadPlanFor(GetParam().capacity);
  EXPECT_EQ(plan.threads, GetParam().threads) << GetParam().label;
  if (plan.threads > 0) {
    EXPECT_GE(plan.window, plan.threads) << GetParam().label;
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, PlanFromTheHost,
                         ::testing::Values(PlanCase{"oneCore", {1, 1024, false}, 2},
                                           PlanCase{"twoCores", {2, 1024, false}, 4},
                                           PlanCase{"manyCores", {15, 1024, false}, 16},
                                           PlanCase{"hugeMachine", {256, 1'000'000, false}, 16},
                                           PlanCase{
                                               "fewDescriptors", {15, 64 + 8 * 3 + 7, false}, 3},
                                           PlanCase{"noSpareDescriptors", {15, 60, false}, 0},
                                           PlanCase{"noneAtAll", {15, 0, false}, 0},
                                           PlanCase{"addressSpaceLimited", {15, 1024, true}, 0}),
                         [](const auto& test) { return std::string(test.param.label); });

// A tree of `areas` areas, each listing `entries` files that exist, each
// entry line followed by `padding` bytes of description.
void buildAreas(BbsTree& tree, int areas, int entries, std::size_t padding = 0) {
  tree.makeStandardBbs();
  for (int a = 0; a < areas; ++a) {
    std::vector<std::string> lines;
    std::map<std::string, std::uint64_t> files;
    for (int e = 0; e < entries; ++e) {
      lines.push_back(numbered("F", e, ".ZIP ") + std::string(padding, 'x'));
      files[numbered("F", e, ".ZIP")] =
          static_cast<std::uint64_t>(a) * 1000 + static_cast<std::uint64_t>(e);
    }
    tree.addAreaWithFiles(0, "Area", numbered("A", a), lines, files);
  }
}

// Workers that look up their own entries, and workers whose entries are
// looked up on a pool that starts small or large.
const LookaheadPlan kWorkerPlans[] = {{8, 4, {}}, {8, 4, {1, 64}}, {2, 4, {8, 8}}};

std::string planLabel(const LookaheadPlan& plan) {
  return std::to_string(plan.threads) + " workers, look-ups " + std::to_string(plan.lookups.least) +
         " to " + std::to_string(plan.lookups.most);
}

RunSettings settingsOfTree() {
  RunSettings settings;
  settings.levelLimit = 0;
  settings.bbsRoot = "BBS\\";
  return settings;
}

// Walks the database as the run does, taking every area from `ahead`.
std::vector<std::optional<AreaTotals>> walk(FileSystem& fs, AreaLookahead& ahead) {
  std::vector<std::optional<AreaTotals>> all;
  AreaFile areas(fs);
  areas.open(settingsOfTree(), kNoDrives);
  AreaRecord record;
  for (;;) {
    PassResult pass = areas.next(0, record);
    if (pass == PassResult::end) break;
    if (pass == PassResult::listed) all.push_back(ahead.measure(record).totals);
    if (areas.atEnd()) break;
  }
  areas.close();
  return all;
}

TEST(AreaLookahead, WorkersMeasureWhatTheCallerWouldHave) {
  BbsTree tree;
  buildAreas(tree, 30, 50);
  TreeFileSystem fs(tree);
  AreaLookahead oneThread(fs, settingsOfTree(), kNoDrives, LookaheadPlan::oneThread());
  EXPECT_EQ(oneThread.workerCount(), 0u);
  const auto expected = walk(fs, oneThread);
  ASSERT_EQ(expected.size(), 30u);
  for (const LookaheadPlan& plan : kWorkerPlans) {
    const std::string label = planLabel(plan);
    AreaLookahead ahead(fs, settingsOfTree(), kNoDrives, plan);
    EXPECT_EQ(ahead.workerCount(), plan.threads) << label;
    const auto got = walk(fs, ahead);
    ASSERT_EQ(got.size(), expected.size()) << label;
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_TRUE(got[i]) << label << ", area " << i + 1;
      EXPECT_EQ(got[i]->fileCount, expected[i]->fileCount) << label << ", area " << i + 1;
      EXPECT_EQ(got[i]->byteTotal, expected[i]->byteTotal) << label << ", area " << i + 1;
    }
  }
}

// Counts the listings opened on the test's thread and on the others, and
// lets the test wait until the others have opened a number of them.
class ListingOpens : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;

  HostResult<OpenedDescriptor> openForReading(int dir, const std::string& name) override {
    if (name == "FILES.BBS") {
      {
        MutexLock lock(mutex_);
        ++(std::this_thread::get_id() == test_ ? byTest_ : byOthers_);
      }
      changed_.notify_all();
    }
    return ForwardingFileSystem::openForReading(dir, name);
  }
  // False when the others have not within a minute: no worker was woken.
  bool othersOpened(int count) {
    MutexLock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (byOthers_ < count) {
      if (lock.waitUntil(changed_, deadline) == std::cv_status::timeout) break;
    }
    return byOthers_ >= count;
  }
  int byTest() {
    MutexLock lock(mutex_);
    return byTest_;
  }

 private:
  const std::thread::id test_ = std::this_thread::get_id();
  Mutex mutex_;
  std::condition_variable changed_;
  int byTest_ KEMBRIX_GUARDED_BY(mutex_) = 0;
  int byOthers_ KEMBRIX_GUARDED_BY(mutex_) = 0;
};

TEST(AreaLookahead, WorkersWaitingForRoomAreWokenUntilTheDatabaseEnds) {
  // Each area is claimed by a worker before the caller asks for it, so the
  // caller measures none itself, whatever the window: a wake-up lost when
  // the caller makes room would leave it the rest.
  BbsTree tree;
  buildAreas(tree, 40, 3);
  TreeFileSystem fs(tree);
  for (const LookaheadPlan& plan : {LookaheadPlan{1, 1, {}}, LookaheadPlan{2, 2, {}},
                                    LookaheadPlan{3, 5, {}}, LookaheadPlan{8, 4, {1, 64}}}) {
    const std::string label = planLabel(plan);
    ListingOpens opens(fs);
    AreaLookahead ahead(opens, settingsOfTree(), kNoDrives, plan);
    AreaFile areas(opens);
    areas.open(settingsOfTree(), kNoDrives);
    AreaRecord record;
    int measured = 0;
    while (areas.next(0, record) == PassResult::listed) {
      ASSERT_TRUE(opens.othersOpened(measured + 1))
          << label << ", area " << record.number << " by test " << opens.byTest();
      EXPECT_TRUE(ahead.measure(record).totals) << label;
      ++measured;
      if (areas.atEnd()) break;
    }
    areas.close();
    EXPECT_EQ(measured, 40) << label;
    EXPECT_EQ(opens.byTest(), 0) << label;
  }
}

TEST(AreaLookahead, ARecordOtherThanTheWorkersReadIsMeasuredAfresh) {
  // The database as the caller reads it may have been rewritten since the
  // workers read it: area 1 now names area 2's directory and listing.
  BbsTree tree;
  buildAreas(tree, 3, 5);
  TreeFileSystem fs(tree);
  AreaLookahead ahead(fs, settingsOfTree(), kNoDrives, {2, 4, {2, 4}});
  AreaRecord rewritten;
  rewritten.number = 1;
  rewritten.directory = "BBS\\FILES\\A2";
  rewritten.listingPath = "BBS\\FILES\\A2\\FILES.BBS";
  std::optional<AreaTotals> totals = ahead.measure(rewritten).totals;
  ASSERT_TRUE(totals);
  EXPECT_EQ(totals->byteTotal, 2000u * 5 + 0 + 1 + 2 + 3 + 4);
}

TEST(AreaLookahead, AFailureAheadIsTheCallersOwnWhenItGetsThere) {
  BbsTree tree;
  buildAreas(tree, 6, 5);
  tree.addArea(0, "Gone", "BBS\\FILES\\GONE", "BBS\\FILES\\A0\\FILES.BBS");
  TreeFileSystem fs(tree);
  for (const LookaheadPlan& plan : kWorkerPlans) {
    AreaLookahead ahead(fs, settingsOfTree(), kNoDrives, plan);
    try {
      walk(fs, ahead);
      ADD_FAILURE() << planLabel(plan) << ": the missing directory was not reported";
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.errorNumber(), error_number::kPathNotFound) << planLabel(plan);
      EXPECT_EQ(failure.location(), Location::areaDirectoryOpen) << planLabel(plan);
    }
  }
}

// Holds every listing read at a gate until it is opened; counts the host
// calls that get through once it is.
class GatedReads : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;

  HostResult<std::size_t> read(int fd, std::span<char> buffer) override {
    if (open_.load()) ++callsAfterOpening;
    {
      std::unique_lock lock(mutex_);
      ++waiting_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return open_.load(); });
      --waiting_;
    }
    return ForwardingFileSystem::read(fd, buffer);
  }
  HostResult<FileInfo> statAt(int dir, const std::string& name) override {
    if (open_.load()) ++callsAfterOpening;
    return ForwardingFileSystem::statAt(dir, name);
  }

  void awaitWaiting(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ >= count; });
  }
  void openGate() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

  std::atomic<int> callsAfterOpening{0};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  std::atomic<bool> open_{false};
};

class StoppingWorkers : public ::testing::TestWithParam<LookaheadPlan> {};

TEST_P(StoppingWorkers, EndEveryWorkerAtItsNextCallAndLeaveNothingOpen) {
  BbsTree tree;
  buildAreas(tree, 6, 1000, 200);  // listings of several blocks each
  TreeFileSystem fs(tree);
  GatedReads gated(fs);
  const std::size_t descriptors = openDescriptors();
  const std::size_t threads = threadsBefore();
  auto ahead = std::make_unique<AreaLookahead>(gated, settingsOfTree(), kNoDrives, GetParam());
  ASSERT_EQ(ahead->workerCount(), 4u);
  gated.awaitWaiting(4);  // every worker is in its first listing block
  {
    auto stopped = std::async(std::launch::async, [&] { ahead.reset(); });
    // The stop is noted at once; the workers are still held at the gate.
    EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    gated.openGate();
  }
  // The block each worker was reading was its last call: neither a look-up
  // of a listed file nor another block followed.
  EXPECT_EQ(gated.callsAfterOpening.load(), 0);
  EXPECT_EQ(openDescriptors(), descriptors);
  EXPECT_EQ(threadsSettledAt(threads), threads);
}

INSTANTIATE_TEST_SUITE_P(Plans, StoppingWorkers,
                         ::testing::Values(LookaheadPlan{4, 4, {}}, LookaheadPlan{4, 4, {4, 32}}),
                         [](const auto& test) {
                           return test.param.lookups.most == 0 ? std::string("ownLookups")
                                                               : std::string("lookupPool");
                         });

// Every look-up takes `delay`, as on a network share; notes how many were
// in flight at once at most, and how often each directory was read.
class SlowLookups : public ForwardingFileSystem {
 public:
  SlowLookups(FileSystem& target, std::chrono::microseconds delay)
      : ForwardingFileSystem(target), delay_(delay) {}

  HostResult<FileInfo> statAt(int dir, const std::string& name) override {
    const int now = ++inFlight_;
    int seen = mostInFlight.load();
    while (now > seen && !mostInFlight.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::sleep_for(delay_);
    --inFlight_;
    return ForwardingFileSystem::statAt(dir, name);
  }
  HostResult<std::vector<std::string>> readDirectory(int dir) override {
    ++directoryReads;
    return ForwardingFileSystem::readDirectory(dir);
  }

  std::atomic<int> mostInFlight{0};
  std::atomic<int> directoryReads{0};

 private:
  std::chrono::microseconds delay_;
  std::atomic<int> inFlight_{0};
};

TEST(AreaLookahead, LookupsOfOneSlowAreaAreManyInFlightAndAddUpAsOnOneThread) {
  KEMBRIX_POSIX_ONLY("the pool grows on the waits a thread counts, which Windows does not count");
  BbsTree tree;
  buildAreas(tree, 1, 3000);
  TreeFileSystem fs(tree);
  AreaLookahead oneThread(fs, settingsOfTree(), kNoDrives, LookaheadPlan::oneThread());
  const auto expected = walk(fs, oneThread);
  SlowLookups slow(fs, std::chrono::microseconds(2000));
  AreaLookahead ahead(slow, settingsOfTree(), kNoDrives, {2, 4, {2, 128}});
  const auto got = walk(fs, ahead);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_TRUE(got[0]);
  EXPECT_EQ(got[0]->fileCount, expected[0]->fileCount);
  EXPECT_EQ(got[0]->byteTotal, expected[0]->byteTotal);
  // The pool grew past its two threads while the look-ups were slow.
  EXPECT_GT(slow.mostInFlight.load(), 16);
}

TEST(AreaLookahead, AreasNamingOneDirectoryShareOneIndexOfIt) {
  KEMBRIX_NEEDS_CASE_SENSITIVE_NAMES();
  // Twenty areas list files of one directory, named in another case than
  // on disk, so each needs the directory's index.
  BbsTree tree;
  tree.makeStandardBbs();
  std::vector<std::string> lines;
  std::map<std::string, std::uint64_t> files;
  for (int e = 0; e < 200; ++e) {
    lines.push_back(numbered("F", e, ".ZIP"));
    files[numbered("f", e, ".zip")] = static_cast<std::uint64_t>(e);
  }
  tree.addAreaWithFiles(0, "Shared", "SHARED", lines, files);
  for (int a = 1; a < 20; ++a) {
    tree.addArea(0, "Again", "BBS\\FILES\\SHARED", "BBS\\FILES\\SHARED\\FILES.BBS");
  }
  TreeFileSystem fs(tree);
  SlowLookups counted(fs, std::chrono::microseconds(0));
  AreaLookahead ahead(counted, settingsOfTree(), kNoDrives, {16, 32, {4, 16}});
  const auto got = walk(fs, ahead);
  ASSERT_EQ(got.size(), 20u);
  for (const auto& totals : got) {
    ASSERT_TRUE(totals);
    EXPECT_EQ(totals->byteTotal, 199u * 200 / 2);
  }
  EXPECT_EQ(counted.directoryReads.load(), 1);
}

}  // namespace

}  // namespace kembrix
