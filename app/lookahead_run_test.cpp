// Whole runs with areas measured ahead on worker threads against the same
// runs on one thread: every observable must be the same.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "testing/bbs_tree.h"
#include "testing/host_only.h"
#include "testing/process_census.h"
#include "testing/run_program.h"
#include "testing/tree_run.h"

namespace kembrix {

namespace {

// Everything a sysop or the BBS can see of a run.
struct Observed {
  int exitStatus = -1;
  std::string transcript;
  Screen screen;
  bool displayFileExists = false;
  std::string displayFile;
  std::string standardError;
};

void expectSame(const Observed& one, const Observed& other, const std::string& label) {
  EXPECT_EQ(other.exitStatus, one.exitStatus) << label;
  EXPECT_EQ(other.transcript, one.transcript) << label;
  EXPECT_EQ(other.standardError, one.standardError) << label;
  EXPECT_TRUE(other.screen.cells == one.screen.cells) << label << ": screen cells differ";
  EXPECT_EQ(other.screen.row, one.screen.row) << label;
  EXPECT_EQ(other.screen.column, one.screen.column) << label;
  EXPECT_EQ(other.displayFileExists, one.displayFileExists) << label;
  EXPECT_EQ(other.displayFile, one.displayFile) << label;
}

// Presses the break key at the console's `pressAt`-th look at it (never
// when 0). The console looks at it before every write, on the run's own
// thread, so the same count is the same moment of the run in every mode.
class BreakAtLook : public FakeBreaks {
 public:
  explicit BreakAtLook(long pressAt) : pressAt_(pressAt) {}
  bool takeRequest() override {
    if (++looks == pressAt_) pressed = true;
    return FakeBreaks::takeRequest();
  }
  long looks = 0;

 private:
  long pressAt_;
};

// Refuses every call on a name that starts "REFUSED" with an I/O error: a host
// refusal at a chosen area, the same from any thread.
class RefusingByName : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  HostResult<FileInfo> statAt(int dir, const std::string& name) override {
    if (refused(name)) return HostResult<FileInfo>::failure(HostError::ioError);
    return ForwardingFileSystem::statAt(dir, name);
  }
  HostResult<OpenedDescriptor> openForReading(int dir, const std::string& name) override {
    if (refused(name)) return HostResult<OpenedDescriptor>::failure(HostError::ioError);
    return ForwardingFileSystem::openForReading(dir, name);
  }

 private:
  static bool refused(const std::string& name) { return name.rfind("REFUSED", 0) == 0; }
};

// Refuses every call made off the thread that created it (no descriptor), as if
// the workers had run out of descriptors: the run itself never sees it.
class NoDescriptorsForWorkers : public ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  HostResult<int> openDirectory(int dir, const std::string& name) override {
    if (offMain()) return HostResult<int>::failure(HostError::tooManyOpenInProcess);
    return ForwardingFileSystem::openDirectory(dir, name);
  }
  HostResult<FileInfo> statAt(int dir, const std::string& name) override {
    if (offMain()) return HostResult<FileInfo>::failure(HostError::tooManyOpenInProcess);
    return ForwardingFileSystem::statAt(dir, name);
  }
  HostResult<OpenedDescriptor> openForReading(int dir, const std::string& name) override {
    if (offMain()) return HostResult<OpenedDescriptor>::failure(HostError::tooManyOpenInProcess);
    return ForwardingFileSystem::openForReading(dir, name);
  }
  HostResult<std::size_t> readAt(int fd, std::uint64_t offset, std::span<char> buffer) override {
    if (offMain()) return HostResult<std::size_t>::failure(HostError::tooManyOpenInProcess);
    return ForwardingFileSystem::readAt(fd, offset, buffer);
  }

 private:
  bool offMain() const { return std::this_thread::get_id() != main_; }
  const std::thread::id main_ = std::this_thread::get_id();
};

// A BBS of `areas` areas of kinds drawn from `random`: exact names, names in
// another case on disk, names below a subdirectory, missing and empty
// listings, areas above the limit, and now and then one that fails (a
// missing directory, a listing that is a directory, a wildcard name, a host
// refusal).
void buildVariedBbs(BbsTree& tree, std::mt19937& random, int areas, bool withFailures) {
  tree.makeStandardBbs("Sam");
  std::uniform_int_distribution<int> kind(0, withFailures ? 11 : 7);
  std::uniform_int_distribution<int> files(0, 40);
  for (int a = 0; a < areas; ++a) {
    const std::string dir = numbered("A", a);
    const std::string path = "BBS\\FILES\\" + dir;
    std::vector<std::string> lines;
    std::map<std::string, std::uint64_t> sizes;
    const int chosen = kind(random);
    const int count = files(random);
    for (int f = 0; f < count; ++f) {
      const std::string name = numbered("F", f, ".ZIP");
      lines.push_back(name + "  a file");
      if (f % 7 == 3) lines.emplace_back("   continued");
      if (f % 5 != 4)
        sizes[chosen == 1 ? numbered("f", f, ".zip") : name] = 100u + static_cast<unsigned>(f);
    }
    switch (chosen) {
      case 0:
      case 1:  // exact names, or lower case on disk
        tree.addAreaWithFiles(0, "Area " + dir, dir, lines, sizes);
        break;
      case 2:  // a name below a subdirectory
        lines.emplace_back("SUB\\IN.ZIP");
        sizes["SUB/in.zip"] = 77;
        tree.makeDirectory("BBS/FILES/" + dir + "/SUB");
        tree.addAreaWithFiles(0, "Area " + dir, dir, lines, sizes);
        break;
      case 3:  // no listing
        tree.makeDirectory("BBS/FILES/" + dir);
        tree.addArea(0, "Area " + dir, path, path + "\\NONE.BBS");
        break;
      case 4:  // an empty listing
        tree.addAreaWithFiles(0, "Area " + dir, dir, {}, {});
        break;
      case 5:  // above the limit
        tree.addAreaWithFiles(100, "Area " + dir, dir, lines, sizes);
        break;
      case 6:  // the listing named in another case
        tree.addAreaWithFiles(0, "Area " + dir, dir, lines, sizes);
        tree.addArea(0, "Again " + dir, "bbs\\files\\" + dir, "bbs\\Files\\" + dir + "\\files.bbs");
        break;
      case 7:  // a long listing
        for (int f = 0; f < 3000; ++f) lines.push_back(numbered("L", f));
        tree.addAreaWithFiles(0, "Area " + dir, dir, lines, sizes);
        break;
      case 8:  // the area's directory is missing
        tree.addAreaWithFiles(0, "Area " + dir, dir, lines, sizes);
        tree.addArea(0, "Gone " + dir, path + "\\GONE", path + "\\FILES.BBS");
        break;
      case 9:  // a directory where the listing should be
        tree.makeDirectory("BBS/FILES/" + dir + "/FILES.BBS");
        tree.addArea(0, "Area " + dir, path, path + "\\FILES.BBS");
        break;
      case 10:  // a wildcard in a listed name
        lines.emplace_back("BAD*.ZIP");
        tree.addAreaWithFiles(0, "Area " + dir, dir, lines, sizes);
        break;
      default:  // the host refuses a listed file
        lines.emplace_back("REFUSED.ZIP");
        tree.addAreaWithFiles(0, "Area " + dir, dir, lines, sizes);
        break;
    }
  }
}

Observed runOnce(const BbsTree& tree, const std::string& level, const LookaheadPlan& plan,
                 long breakAt, long* looks = nullptr) {
  TreeFileSystem fs(tree);
  RefusingByName refusing(fs);
  BreakAtLook breaks(breakAt);
  TreeRun run = runInTree(tree, level, &refusing, &breaks, nullptr, plan);
  if (looks) *looks = breaks.looks;
  Observed observed;
  observed.exitStatus = run.exitStatus;
  observed.transcript = run.transcript;
  observed.standardError = run.standardError;
  observed.screen = run.screen;
  const std::string displayFile = "BBS/display/dirs" + level + ".bbs";
  observed.displayFileExists = tree.exists(displayFile);
  if (observed.displayFileExists) observed.displayFile = tree.read(displayFile);
  return observed;
}

// Workers looking up their own entries, and workers whose entries are looked
// up many at once on a pool of look-up threads.
const LookaheadPlan kPlans[] = {{1, 1, {}},     {4, 8, {}},      {16, 2, {}},        {16, 32, {}},
                                {1, 1, {1, 4}}, {4, 8, {2, 64}}, {16, 32, {16, 256}}};

std::string planLabel(const LookaheadPlan& plan) {
  return std::to_string(plan.threads) + " threads, window " + std::to_string(plan.window) +
         ", look-ups " + std::to_string(plan.lookups.least) + " to " +
         std::to_string(plan.lookups.most);
}

TEST(LookaheadRun, VariedTreesGiveTheOneThreadRunsObservablesInEveryPlan) {
  const std::size_t descriptors = openDescriptors();
  const std::size_t threads = threadsBefore();
  int reported = 0;
  int finished = 0;
  for (unsigned seed = 1; seed <= 24; ++seed) {
    std::mt19937 random(seed);
    BbsTree tree;
    buildVariedBbs(tree, random, 10 + static_cast<int>(seed % 4) * 10, seed % 3 != 0);
    long looks = 0;
    const Observed clean = runOnce(tree, "0", LookaheadPlan::oneThread(), 0, &looks);
    reported += clean.transcript.find("Error ") != std::string::npos ? 1 : 0;
    finished += clean.transcript.find("Freeware for sysops") != std::string::npos ? 1 : 0;
    // No break, then a break at a moment drawn from the whole run.
    const long breakAt = std::uniform_int_distribution<long>(1, looks)(random);
    for (long pressAt : {0L, breakAt}) {
      const Observed one = pressAt == 0 ? clean : runOnce(tree, "0", {}, pressAt);
      for (const LookaheadPlan& plan : kPlans) {
        const std::string label = "seed " + std::to_string(seed) + ", break at look " +
                                  std::to_string(pressAt) + ", " + planLabel(plan);
        expectSame(one, runOnce(tree, "0", plan, pressAt), label);
        EXPECT_EQ(openDescriptors(), descriptors) << label << ": a descriptor outlived it";
        EXPECT_EQ(threadsSettledAt(threads), threads) << label << ": a thread outlived it";
      }
    }
  }
  // The trees are varied enough: some runs end in a report, some complete.
  EXPECT_GT(reported, 3);
  EXPECT_GT(finished, 3);
}

// How the one failing area of a board of tiny areas fails.
enum class TinyFailure { none, missingDirectory, wildcard, refused };

// A board of `areas` tiny areas, one record each: empty listings, missing
// listings, listings of continuation lines only and of one to three
// entries, in turn; with a failure, area `failing` meets it.
void buildTinyAreas(BbsTree& tree, int areas, int failing, TinyFailure failure) {
  tree.makeStandardBbs("Sam");
  for (int a = 1; a <= areas; ++a) {
    const std::string dir = numbered("T", a);
    const std::string path = "BBS\\FILES\\" + dir;
    if (a == failing && failure == TinyFailure::missingDirectory) {
      tree.writeFile("BBS/FILES/" + dir + "/FILES.BBS", "A.ZIP\r\n");
      tree.addArea(0, "Gone " + dir, path + "\\GONE", path + "\\FILES.BBS");
      continue;
    }
    std::vector<std::string> lines;
    std::map<std::string, std::uint64_t> sizes;
    if (a == failing)
      lines.emplace_back(failure == TinyFailure::wildcard ? "BAD*.ZIP" : "REFUSED.ZIP");
    switch (a % 5) {
      case 0:  // no listing at all
        if (a != failing) {
          tree.makeDirectory("BBS/FILES/" + dir);
          tree.addArea(0, "Area " + dir, path, path + "\\NONE.BBS");
          continue;
        }
        break;
      case 1:  // an empty listing
        break;
      case 2:  // continuation lines only
        lines.emplace_back("   nothing here");
        break;
      default:  // one to three entries, one of them missing
        for (int f = 0; f < a % 5 + (a % 3); ++f) {
          const std::string name = numbered("F", f, ".ZIP");
          lines.push_back(name + "  a file");
          if (f != 1)
            sizes[name] = static_cast<std::uint64_t>(a) * 10 + static_cast<std::uint64_t>(f);
        }
        break;
    }
    tree.addAreaWithFiles(0, "Area " + dir, dir, lines, sizes);
  }
}

struct TinyCase {
  const char* label;
  int failing;
  TinyFailure failure;
  bool reports;
};

class TinyAreas : public ::testing::TestWithParam<TinyCase> {};

TEST_P(TinyAreas, GiveTheOneThreadRunsObservablesInEveryPlan) {
  const std::size_t descriptors = openDescriptors();
  const std::size_t threads = threadsBefore();
  BbsTree tree;
  buildTinyAreas(tree, 1000, GetParam().failing, GetParam().failure);
  const Observed one = runOnce(tree, "0", LookaheadPlan::oneThread(), 0);
  EXPECT_EQ(one.transcript.find("Error ") != std::string::npos, GetParam().reports)
      << GetParam().label;
  if (GetParam().reports) {
    // The failure is the 999th area's, the last thing the run did.
    EXPECT_NE(one.standardError.find("area 999 "), std::string::npos)
        << GetParam().label << ": " << one.standardError;
  }
  for (const LookaheadPlan& plan : kPlans) {
    const std::string label = std::string(GetParam().label) + ", " + planLabel(plan);
    expectSame(one, runOnce(tree, "0", plan, 0), label);
    EXPECT_EQ(openDescriptors(), descriptors) << label << ": a descriptor outlived it";
    EXPECT_EQ(threadsSettledAt(threads), threads) << label << ": a thread outlived it";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Boards, TinyAreas,
    ::testing::Values(TinyCase{"allMeasured", 0, TinyFailure::none, false},
                      TinyCase{"missingDirectoryIn999th", 999, TinyFailure::missingDirectory, true},
                      TinyCase{"wildcardIn999th", 999, TinyFailure::wildcard, true},
                      TinyCase{"refusalIn999th", 999, TinyFailure::refused, true}),
    [](const auto& test) { return std::string(test.param.label); });

TEST(LookaheadRun, WorkersWithoutDescriptorsChangeNothing) {
  std::mt19937 random(7);
  BbsTree tree;
  buildVariedBbs(tree, random, 30, true);
  const Observed one = runOnce(tree, "0", {}, 0);
  TreeFileSystem fs(tree);
  RefusingByName refusing(fs);
  NoDescriptorsForWorkers starved(refusing);
  FakeBreaks breaks;
  TreeRun run = runInTree(tree, "0", &starved, &breaks, nullptr, {8, 16, {4, 32}});
  Observed parallel;
  parallel.exitStatus = run.exitStatus;
  parallel.transcript = run.transcript;
  parallel.standardError = run.standardError;
  parallel.screen = run.screen;
  parallel.displayFileExists = tree.exists("BBS/display/dirs0.bbs");
  if (parallel.displayFileExists) parallel.displayFile = tree.read("BBS/display/dirs0.bbs");
  expectSame(one, parallel, "every worker call refused with EMFILE");
}

// The program plans its threads from the descriptors it may open. Around the
// limits where the workers begin, and well above, every run is the complete
// run: the workers never take a descriptor the run itself needs.
TEST(LookaheadProgram, AnyDescriptorLimitWithWorkersGivesTheCompleteRun) {
  KEMBRIX_POSIX_ONLY("a descriptor limit (RLIMIT_NOFILE)");
#ifdef KEMBRIX_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
#endif
  std::mt19937 random(11);
  BbsTree tree;
  buildVariedBbs(tree, random, 40, false);
  const ProgramRun unlimited = runProgram(tree.top(), {"0"});
  ASSERT_EQ(unlimited.exitStatus, 0);
  ASSERT_NE(unlimited.output.find("Freeware for sysops"), std::string::npos);
  const std::string complete = tree.read("BBS/display/dirs0.bbs");
  for (long limit = 64; limit <= 200; limit += 4) {
    ProgramOptions options;
    options.openFileLimit = limit;
    const ProgramRun limited = runProgram(tree.top(), {"0"}, options);
    EXPECT_EQ(limited.exitStatus, 0) << "limit " << limit;
    EXPECT_EQ(limited.output, unlimited.output) << "limit " << limit;
    EXPECT_EQ(tree.read("BBS/display/dirs0.bbs"), complete) << "limit " << limit;
  }
}

}  // namespace

}  // namespace kembrix
