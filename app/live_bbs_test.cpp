// A run on a BBS that is live and shared: names that change under the run,
// hostile names at the display file, limits and signals from outside. Each
// case names the fault it guards against.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <regex>
#include <thread>

#include "testing/bbs_tree.h"
#include "testing/fault_injecting_file_system.h"
#include "testing/run_program.h"
#include "testing/test_users.h"
#include "testing/tree_run.h"

namespace kembrix {

namespace {

namespace fs = std::filesystem;

void makeFifo(const fs::path& path) {
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0) << path;
}

// A listening socket bound at `path`, closed again by the test.
int bindSocket(const fs::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  std::string name = path.string();
  name.copy(address.sun_path, sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  return fd;
}

// What a name is, without following it: its type and, for a link, where it points.
std::string describeName(const fs::path& path) {
  std::error_code ignored;
  fs::file_status status = fs::symlink_status(path, ignored);
  std::string text = std::to_string(static_cast<int>(status.type()));
  if (status.type() == fs::file_type::symlink) text += " -> " + fs::read_symlink(path).string();
  return text;
}

class LiveBbs : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.makeStandardBbs("Sam");
    tree.addAreaWithFiles(10, "Games", "GAMES", {"DOOM.ZIP  a game", "QUAKE.ZIP"},
                          {{"doom.zip", 1000}, {"QUAKE.ZIP", 24}});
  }
  ProgramRun run(const ProgramOptions& options = {}, const std::string& argument = "10") {
    return runProgram(tree.top(), {argument}, options);
  }
  std::string completeDisplayFile() {
    ProgramRun clean = run();
    EXPECT_EQ(reportLine(clean.output), "");
    return tree.displayFile("10");
  }
  BbsTree tree;
};

// Before: a link was written through (a root-owned file outside the BBS
// overwritten, a dangling link's target created), a FIFO hung the run in
// open, whatever case of the name matched.
struct HostileName {
  const char* label;
  std::function<int(BbsTree&)> plant;  // returns a descriptor to close afterwards, or -1
};

class HostileDisplayName : public LiveBbs, public ::testing::WithParamInterface<HostileName> {};

TEST_P(HostileDisplayName, IsRefusedWith75AndLeftAsItWas) {
  tree.writeFile("outside/secret", "root's own file");
  int keep = GetParam().plant(tree);
  const fs::path lower = tree.path("BBS/display/dirs10.bbs");
  const fs::path upper = tree.path("BBS/display/DIRS10.BBS");
  const std::string lowerBefore = describeName(lower);
  const std::string upperBefore = describeName(upper);
  ProgramRun result = run();
  if (keep >= 0) ::close(keep);
  EXPECT_FALSE(result.timedOut) << GetParam().label;
  EXPECT_EQ(result.exitStatus, 0) << GetParam().label;
  EXPECT_EQ(reportLine(result.output), "Error 75 at pgm-ctr: 410") << GetParam().label;
  EXPECT_EQ(result.standardError.rfind("kembrix: error 75 at pgm-ctr: 410: creating the display "
                                       "file: BBS\\display\\dirs10.bbs: BBS/display/",
                                       0),
            0u)
      << GetParam().label << ": " << result.standardError;
  EXPECT_EQ(describeName(lower), lowerBefore) << GetParam().label;
  EXPECT_EQ(describeName(upper), upperBefore) << GetParam().label;
  EXPECT_EQ(tree.read("outside/secret"), "root's own file") << GetParam().label;
  EXPECT_FALSE(tree.exists("outside/created")) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(
    AtTheDisplayFile, HostileDisplayName,
    ::testing::Values(HostileName{"linkToAFileOutside",
                                  [](BbsTree& bbs) {
                                    fs::create_symlink(bbs.path("outside/secret"),
                                                       bbs.path("BBS/display/dirs10.bbs"));
                                    return -1;
                                  }},
                      HostileName{"danglingLink",
                                  [](BbsTree& bbs) {
                                    fs::create_symlink(bbs.path("outside/created"),
                                                       bbs.path("BBS/display/dirs10.bbs"));
                                    return -1;
                                  }},
                      HostileName{"upperCaseLink",
                                  [](BbsTree& bbs) {
                                    fs::create_symlink(bbs.path("outside/secret"),
                                                       bbs.path("BBS/display/DIRS10.BBS"));
                                    return -1;
                                  }},
                      HostileName{"danglingUpperCaseLink",
                                  [](BbsTree& bbs) {
                                    fs::create_symlink(bbs.path("outside/created"),
                                                       bbs.path("BBS/display/DIRS10.BBS"));
                                    return -1;
                                  }},
                      HostileName{"linkToDevNull",
                                  [](BbsTree& bbs) {
                                    fs::create_symlink("/dev/null",
                                                       bbs.path("BBS/display/dirs10.bbs"));
                                    return -1;
                                  }},
                      HostileName{"fifo",
                                  [](BbsTree& bbs) {
                                    makeFifo(bbs.path("BBS/display/dirs10.bbs"));
                                    return -1;
                                  }},
                      HostileName{"fifoWithAReader",
                                  [](BbsTree& bbs) {
                                    makeFifo(bbs.path("BBS/display/dirs10.bbs"));
                                    return ::open(bbs.path("BBS/display/dirs10.bbs").c_str(),
                                                  O_RDONLY | O_NONBLOCK);
                                  }},
                      HostileName{"socket",
                                  [](BbsTree& bbs) {
                                    return bindSocket(bbs.path("BBS/display/dirs10.bbs"));
                                  }},
                      HostileName{"directory",
                                  [](BbsTree& bbs) {
                                    bbs.makeDirectory("BBS/display/dirs10.bbs");
                                    return -1;
                                  }}),
    [](const auto& param) { return std::string(param.param.label); });

// Before: a FIFO as KEMBRIX.CFG, database or listing was opened blocking and
// the run hung for good; SIGTERM did not end it either.
TEST_F(LiveBbs, AFifoAnywhereNeverStopsTheRun) {
  struct FifoCase {
    const char* label;
    const char* path;
    const char* expected;  // a text the final screen shows
  };
  for (const FifoCase& c :
       {FifoCase{"database", "BBS/mwork/farea.dat", "Freeware for sysops"},
        FifoCase{"listing", "BBS/FILES/GAMES/FILES.BBS", "Freeware for sysops"},
        FifoCase{"listed file", "BBS/FILES/GAMES/QUAKE.ZIP", "Freeware for sysops"},
        FifoCase{"KEMBRIX.CFG", "KEMBRIX.CFG", "Please set up the program!"}}) {
    BbsTree fresh;
    fresh.makeStandardBbs("Sam");
    fresh.addAreaWithFiles(10, "Games", "GAMES", {"DOOM.ZIP"}, {{"DOOM.ZIP", 7}, {"QUAKE.ZIP", 9}});
    makeFifo(fresh.path(c.path));
    ProgramOptions quick;
    quick.deadline = std::chrono::seconds(10);
    ProgramRun result = runProgram(fresh.top(), {"10"}, quick);
    EXPECT_FALSE(result.timedOut) << c.label;
    EXPECT_EQ(result.exitStatus, 0) << c.label;
    EXPECT_EQ(reportLine(result.output), "") << c.label;
    EXPECT_NE(result.output.find(c.expected), std::string::npos) << c.label << "\n"
                                                                 << result.output;
  }
}

// Before: the listing's look-up saw a regular file, the open then blocked on
// the FIFO that had taken its name (3 runs in 55 hung).
TEST(LiveBbsInProcess, AListingSwappedForAFifoBeforeItsOpenIsNone) {
  BbsTree tree;
  tree.makeStandardBbs("Sam");
  tree.addAreaWithFiles(0, "Swapped", "SWAP", {"A.ZIP"}, {{"A.ZIP", 5}});
  tree.addAreaWithFiles(0, "Kept", "KEEP", {"B.ZIP"}, {{"B.ZIP", 6}});
  struct SwappingFs : ForwardingFileSystem {
    SwappingFs(FileSystem& target, BbsTree& t) : ForwardingFileSystem(target), tree(t) {}
    HostResult<OpenedDescriptor> openForReading(int dir, const std::string& name) override {
      if (name == "FILES.BBS" && !swapped) {
        swapped = true;
        makeFifo(tree.path("BBS/FILES/SWAP/FILES.BBS"));
      }
      return ForwardingFileSystem::openForReading(dir, name);
    }
    BbsTree& tree;
    bool swapped = false;
  };
  TreeFileSystem host(tree);
  FaultInjectingFileSystem tracking(host);
  SwappingFs swapping(tracking, tree);
  auto done = std::async(std::launch::async, [&] { return runInTree(tree, "0", &swapping); });
  if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the run hangs on the FIFO";
    std::_Exit(1);  // the hanging thread cannot be stopped
  }
  TreeRun result = done.get();
  EXPECT_TRUE(swapping.swapped);
  EXPECT_TRUE(tracking.openHandles().empty());
  EXPECT_EQ(screenRow(result.screen, 7), "");
  std::string file = tree.displayFile("0");
  EXPECT_EQ(file.find("Swapped"), std::string::npos);
  EXPECT_NE(file.find("Kept"), std::string::npos);
}

// Before: SIGXFSZ killed the process (status 153, no report) in 79 of 201 runs.
TEST_F(LiveBbs, AFileSizeLimitAtEveryByteIsADiskFull) {
  const std::string complete = completeDisplayFile();
  const std::size_t step = complete.size() / 60 + 1;  // every write boundary is passed
  for (std::size_t limit = 0; limit <= complete.size() + 1; limit += (limit < 200 ? 1 : step)) {
    tree.writeFile("BBS/display/dirs10.bbs", "yesterday's list");
    ProgramOptions options;
    options.fileSizeLimit = static_cast<long>(limit);
    ProgramRun result = run(options);
    const std::string label = "limit " + std::to_string(limit);
    ASSERT_EQ(result.killedBy, 0) << label;
    EXPECT_EQ(result.exitStatus, 0) << label;
    std::string file = tree.displayFile("10");
    if (limit < complete.size()) {
      EXPECT_EQ(reportLine(result.output), "Error 61 at pgm-ctr: 420") << label;
      EXPECT_EQ(result.standardError.rfind(
                    "kembrix: error 61 at pgm-ctr: 420: writing the display file: ", 0),
                0u)
          << label << ": " << result.standardError;
      EXPECT_EQ(file, "yesterday's list") << label;
    } else {
      EXPECT_EQ(reportLine(result.output), "") << label;
      EXPECT_EQ(file, complete) << label;
    }
  }
}

// Before: a second run cut the file that the first was writing (NUL-filled
// gaps for readers); now the run that finds another run's new file locked
// leaves everything be.
TEST_F(LiveBbs, ARunWhileAnotherWritesIsRefusedWith70AndChangesNothing) {
  tree.writeFile("BBS/display/dirs10.bbs", "yesterday's list");
  tree.writeFile("BBS/display/.dirs10.bbs.kembrix-new", "another run's new list");
  int held = ::open(tree.path("BBS/display/.dirs10.bbs.kembrix-new").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const auto before = tree.snapshot();
  ProgramRun result = run();
  EXPECT_EQ(reportLine(result.output), "Error 70 at pgm-ctr: 440");
  EXPECT_NE(result.standardError.find("kembrix: error 70 at pgm-ctr: 440: locking the display "
                                      "file against another run: BBS\\display\\dirs10.bbs"),
            std::string::npos)
      << result.standardError;
  // The run at work is named by its process, here the test's own.
  EXPECT_NE(result.standardError.find("is the new file of another run at work (process " +
                                      std::to_string(::getpid()) + ")"),
            std::string::npos)
      << result.standardError;
  EXPECT_TRUE(tree.snapshot() == before);
  ::close(held);
  // Unlocked, it is what a killed run left: the next run removes it.
  EXPECT_EQ(reportLine(run().output), "");
  EXPECT_FALSE(tree.exists("BBS/display/.dirs10.bbs.kembrix-new"));
}

// Before: a reader's flock on the display file made every run fail with 70,
// and the run wrote into a file the BBS held open, through every hard link.
TEST_F(LiveBbs, ALockedOpenOrLinkedOldFileKeepsItsBytesAndIsReplaced) {
  const std::string complete = completeDisplayFile();
  tree.writeFile("BBS/display/dirs10.bbs", "yesterday's list");
  ASSERT_EQ(::link(tree.path("BBS/display/dirs10.bbs").c_str(), tree.path("BBS/saved.bbs").c_str()),
            0);
  int reader = ::open(tree.path("BBS/display/dirs10.bbs").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(reader, LOCK_SH), 0);
  int bbs = ::open(tree.path("BBS/display/dirs10.bbs").c_str(), O_RDWR | O_CLOEXEC);
  struct flock record {};
  record.l_type = F_WRLCK;
  record.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(bbs, F_SETLK, &record), 0);
  ProgramRun result = run();
  EXPECT_EQ(reportLine(result.output), "");
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(tree.displayFile("10"), complete);
  EXPECT_EQ(tree.read("BBS/saved.bbs"), "yesterday's list");
  char bytes[64] = {};
  EXPECT_EQ(::pread(reader, bytes, sizeof bytes, 0), 16);
  EXPECT_EQ(std::string(bytes), "yesterday's list");
  ::close(bbs);
  ::close(reader);
}

TEST_F(LiveBbs, RunsAtOnceNeverMixTheirBytes) {
  const std::string complete = completeDisplayFile();
  for (int round = 0; round < 5; ++round) {
    std::vector<std::future<ProgramRun>> runs;
    runs.reserve(6);
    for (int i = 0; i < 6; ++i)
      runs.push_back(std::async(std::launch::async, [&] { return run(); }));
    for (auto& each : runs) {
      ProgramRun result = each.get();
      EXPECT_EQ(result.exitStatus, 0);
      std::string report = reportLine(result.output);
      EXPECT_TRUE(report.empty() || report == "Error 70 at pgm-ctr: 440") << report;
    }
    EXPECT_EQ(tree.displayFile("10"), complete) << "round " << round;
  }
}

// Before: a kill at the wrong moment left a list without its footer (or
// the first lines of one) until the next good run.
TEST_F(LiveBbs, AKillAtAnyMomentLeavesYesterdaysListOrTodaysWhole) {
  for (int i = 0; i < 15; ++i) tree.addAreaWithFiles(10, "More", numbered("M", i), {"A"}, {});
  const std::string complete = completeDisplayFile();
  for (int i = 0; i < 60; ++i) {
    tree.writeFile("BBS/display/dirs10.bbs", "yesterday's list");
    ProgramOptions options;
    options.signal = SIGKILL;
    options.signalAfter = std::chrono::microseconds(60 * i);
    run(options);
    const std::string file = tree.displayFile("10");
    EXPECT_TRUE(file == "yesterday's list" || file == complete) << "after " << 60 * i << " us";
  }
  // What a killed run left behind is gone after the next one.
  EXPECT_EQ(reportLine(run().output), "");
  EXPECT_FALSE(tree.exists("BBS/display/.dirs10.bbs.kembrix-new"));
}

// Before: a caller who opened the list while a run worked got the lines
// written so far.
TEST_F(LiveBbs, AReaderAtAnyMomentGetsYesterdaysListOrTodaysWhole) {
  for (int i = 0; i < 300; ++i) {
    tree.addAreaWithFiles(10, "More", numbered("M", i), {"A", "B", "C"}, {{"A", 1}});
  }
  const std::string complete = completeDisplayFile();
  tree.writeFile("BBS/display/dirs10.bbs", "yesterday's list");
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::atomic<int> parts{0};
  std::thread reader([&] {
    while (!done) {
      const std::string seen = tree.displayFile("10");
      if (seen != "yesterday's list" && seen != complete) ++parts;
      ++reads;
    }
  });
  ProgramRun result = run();
  done = true;
  reader.join();
  EXPECT_EQ(reportLine(result.output), "");
  EXPECT_EQ(parts, 0) << "of " << reads << " reads";
  EXPECT_GT(reads, 1);
  EXPECT_EQ(tree.displayFile("10"), complete);
}

// Before: Ctrl+C waited for the end of the area: 13.9 s in one of 6 million
// entries. The break is acted on within the area; the bound here leaves a
// slow, loaded machine ample room.
TEST_F(LiveBbs, ABreakInsideAHugeAreaEndsTheRunAtOnce) {
  std::string listing;
  for (int i = 0; i < 2'000'000; ++i) listing += "A.ZIP\r\n";
  tree.writeFile("BBS/FILES/HUGE/FILES.BBS", listing);
  // A fast host measures two million entries before the signal comes: a
  // last line of 64 GiB (sparse, NUL bytes) keeps the area going past it.
  std::filesystem::resize_file(tree.path("BBS/FILES/HUGE/FILES.BBS"), std::uintmax_t{64} << 30);
  tree.writeFile("BBS/FILES/HUGE/A.ZIP", "a");
  tree.addArea(10, "Huge", "BBS\\FILES\\HUGE", "BBS\\FILES\\HUGE\\FILES.BBS");
  tree.writeFile("BBS/display/dirs10.bbs", "yesterday's list");
  ProgramOptions options;
  options.signal = SIGTERM;
  options.signalAfter = std::chrono::milliseconds(300);
  const auto start = std::chrono::steady_clock::now();
  ProgramRun result = run(options);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError,
            "kembrix: stopped by SIGTERM; the display file BBS/display/dirs10.bbs was left as it "
            "was\n");
  EXPECT_EQ(tree.displayFile("10"), "yesterday's list");
  EXPECT_LT(took, std::chrono::milliseconds(2500));
}

// Before: a run started under nohup (SIGHUP ignored) stopped at the
// hang-up of the terminal it was started from, and the list was not made.
TEST_F(LiveBbs, AHangUpTheRunWasStartedToIgnoreLetsItFinish) {
  std::string listing;
  for (int i = 0; i < 300'000; ++i) listing += "A.ZIP\r\n";
  tree.writeFile("BBS/FILES/LONG/FILES.BBS", listing);
  tree.writeFile("BBS/FILES/LONG/A.ZIP", "a");
  tree.addArea(10, "Long", "BBS\\FILES\\LONG", "BBS\\FILES\\LONG\\FILES.BBS");
  const std::string complete = completeDisplayFile();
  ASSERT_NE(complete.find("300000"), std::string::npos) << "the long area is in the list";
  tree.writeFile("BBS/display/dirs10.bbs", "yesterday's list");
  ProgramOptions options;
  options.ignoredSignal = SIGHUP;
  options.signal = SIGHUP;
  options.signalAfter = std::chrono::milliseconds(2);
  ProgramRun result = run(options);
  EXPECT_TRUE(result.signalledWhileRunning);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(tree.displayFile("10"), complete);
}

// Before: a break while the run ended, after its handlers were restored,
// killed it with status 143.
TEST_F(LiveBbs, ABreakSignalAtAnyMomentEndsWithStatusZero) {
  for (int i = 0; i < 150; ++i) {
    ProgramOptions options;
    options.signal = (i % 3 == 0) ? SIGTERM : (i % 3 == 1 ? SIGINT : SIGHUP);
    options.signalAfter = std::chrono::microseconds(40 * i);
    ProgramRun result = run(options);
    ASSERT_EQ(result.killedBy, 0) << "signal " << options.signal << " after " << 40 * i << " us";
    EXPECT_EQ(result.exitStatus, 0) << "after " << 40 * i << " us";
    EXPECT_EQ(reportLine(result.output), "") << "after " << 40 * i << " us";
    // Either the run was done, or standard error says which signal stopped it.
    EXPECT_TRUE(result.standardError.empty() || result.standardError.find("kembrix: ") == 0)
        << result.standardError;
  }
}

// Before: the empty database was never opened, so one the run may not read
// was taken for an empty one and the display file was rewritten.
TEST(LiveBbsInProcess, AnEmptyDatabaseThatCannotBeOpenedIs75AndKeepsTheOldFile) {
  BbsTree tree;
  tree.makeStandardBbs("Sam");
  tree.writeFile("BBS/display/dirs10.bbs", "old display file");
  struct RefusingFs : ForwardingFileSystem {
    using ForwardingFileSystem::ForwardingFileSystem;
    HostResult<OpenedDescriptor> openForReading(int dir, const std::string& name) override {
      if (name == "farea.dat")
        return HostResult<OpenedDescriptor>::failure(HostError::accessDenied);
      return ForwardingFileSystem::openForReading(dir, name);
    }
  };
  TreeFileSystem host(tree);
  RefusingFs refusing(host);
  TreeRun result = runInTree(tree, "10", &refusing);
  EXPECT_EQ(screenRow(result.screen, 7), "Error 75 at pgm-ctr: 210");
  EXPECT_EQ(tree.displayFile("10"), "old display file");
}

// Before: "BBS\0xyz" opened BBS, and an entry "A\0B" counted the file A.
// Before: one `ln -s x x` in an upload area stopped the whole run with 75.
TEST(LiveBbsInProcess, ALoopOfLinksIsAMissingNameWhereverItIsMet) {
  BbsTree tree;
  tree.makeStandardBbs("Sam");
  tree.addAreaWithFiles(0, "Uploads", "UP", {"LOOP.ZIP", "REAL.ZIP"}, {{"REAL.ZIP", 7}});
  fs::create_symlink("LOOP.ZIP", tree.path("BBS/FILES/UP/LOOP.ZIP"));
  tree.addArea(0, "Looped listing", "BBS\\FILES\\UP", "BBS\\FILES\\UP\\LOOP.BBS");
  fs::create_symlink("LOOP.BBS", tree.path("BBS/FILES/UP/LOOP.BBS"));
  TreeRun result = runInTree(tree, "0");
  EXPECT_EQ(reportLine(result.transcript), "");
  const std::string file = tree.displayFile("0");
  EXPECT_NE(file.find("@X0C   2@X0D                7@X0F"), std::string::npos);
  EXPECT_EQ(file.find("Looped listing"), std::string::npos);
  EXPECT_NE(result.standardError.find("area 2 \"Looped listing\" is left out: its listing "
                                      "BBS\\FILES\\UP\\LOOP.BBS (BBS/FILES/UP/LOOP.BBS) does not "
                                      "exist"),
            std::string::npos)
      << result.standardError;
}

// Before: the file a listing names was the half-written list, differently
// from run to run when areas were measured ahead.
TEST(LiveBbsInProcess, AListingThatNamesTheDisplayFileMeasuresYesterdaysList) {
  BbsTree tree;
  tree.makeStandardBbs("Sam");
  tree.writeFile("BBS/display/dirs0.bbs", "yesterday's list");  // 16 bytes
  tree.writeFile("BBS/FILES/L/FILES.BBS", "DIRS0.BBS\r\n");
  for (int i = 0; i < 20; ++i) tree.addArea(0, "Lists", "BBS\\DISPLAY", "BBS\\FILES\\L\\FILES.BBS");
  for (const LookaheadPlan& plan :
       {LookaheadPlan::oneThread(), LookaheadPlan{4, 8, {}}, LookaheadPlan{4, 8, {2, 16}}}) {
    tree.writeFile("BBS/display/dirs0.bbs", "yesterday's list");
    TreeRun result = runInTree(tree, "0", nullptr, nullptr, nullptr, plan);
    const std::string file = tree.displayFile("0");
    std::size_t lines = 0;
    for (std::size_t at = file.find("@X0C   1@X0D               16@X0F"); at != std::string::npos;
         at = file.find("@X0C   1@X0D               16@X0F", at + 1)) {
      ++lines;
    }
    EXPECT_EQ(lines, 20u) << plan.threads << " threads, " << plan.lookups.most << " look-ups";
  }
}

// Before: an area name holding U+202E or U+2028 reached standard error (and
// cron's mail) raw, turning the rest of the line around.
TEST(LiveBbsInProcess, AreaNamesReachStandardErrorAsTheirGlyphs) {
  BbsTree tree;
  tree.makeStandardBbs("Sam");
  tree.addArea(0,
               "Evil\xE2\x80\xAE"
               "name\xE2\x80\xA8",
               "BBS\\NONE", "BBS\\NONE\\FILES.BBS");
  TreeRun result = runInTree(tree, "0");
  EXPECT_NE(result.standardError.find("area 1 \"Evil\u0393\u00C7\u00AB"
                                      "name\u0393\u00C7\u00BF\""),
            std::string::npos)
      << result.standardError;
  EXPECT_EQ(result.standardError.find("\xE2\x80\xAE"), std::string::npos);
  EXPECT_EQ(result.standardError.find("\xE2\x80\xA8"), std::string::npos);
}

// Sparse files can name more than 2^64 bytes in one area: the total stays at
// the largest number it can hold, with a warning, and never wraps.
TEST(LiveBbsInProcess, AByteTotalPastTwoToTheSixtyFourIsHeldAtItsLargestWithAWarning) {
  BbsTree tree;
  tree.makeStandardBbs("Sam");
  tree.addAreaWithFiles(0, "Sparse", "SP", {"A", "B", "C"}, {{"A", 1}, {"B", 1}, {"C", 1}});
  struct HugeFiles : ForwardingFileSystem {
    using ForwardingFileSystem::ForwardingFileSystem;
    HostResult<FileInfo> statAt(int dir, const std::string& name) override {
      HostResult<FileInfo> info = ForwardingFileSystem::statAt(dir, name);
      if (info.ok() && name.size() == 1) info.value.size = std::uint64_t{1} << 63;
      return info;
    }
  };
  TreeFileSystem host(tree);
  HugeFiles huge(host);
  TreeRun result = runInTree(tree, "0", &huge);
  EXPECT_NE(tree.displayFile("0").find("%18446744073709551615@X0F"), std::string::npos);
  EXPECT_NE(result.standardError.find("area 1 \"Sparse\": its files take more than "
                                      "18446744073709551615 bytes in all"),
            std::string::npos)
      << result.standardError;
}

TEST(LiveBbsInProcess, ANameHoldingANulNamesNothing) {
  BbsTree tree;
  tree.makeStandardBbs("Sam");
  tree.addAreaWithFiles(0, "Nul", "NUL", {std::string("A\0B", 3)}, {{"A", 100}});
  TreeRun counted = runInTree(tree, "0");
  EXPECT_NE(tree.displayFile("0").find("@X0C   1@X0D                0@X0F"), std::string::npos);

  tree.writeConfiguration(std::string("BBS\0xyz", 7), "Sam");
  TreeRun result = runInTree(tree, "0");
  EXPECT_EQ(screenRow(result.screen, 7), "Error 76 at pgm-ctr: 210");
}

// Before: std::bad_alloc escaped while main joined the words (status 134).
TEST_F(LiveBbs, MemoryRunningOutAnywhereIsError7WithStatusZero) {
#ifdef KEMBRIX_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime needs a large address space of its own";
#endif
  const std::string word(120000, 'x');
  std::vector<std::string> words(15, word);  // 1.8 MB of argument text
  bool sawReport = false;
  for (long megabytes = 4; megabytes <= 40; megabytes += 2) {
    ProgramOptions options;
    options.addressSpaceLimit = megabytes << 20;
    ProgramRun result = runProgram(tree.top(), words, options);
    // The loader could not map the program at all: it never ran.
    if (result.output.empty() && result.killedBy == 0 && result.exitStatus != 0) continue;
    // Nor could the C++ runtime set aside the memory it throws from (seen on
    // i386 at 8 MiB): no exception can be thrown at all then, so nothing of
    // the program's own can report. An escaped std::bad_alloc, the fault
    // this test guards against, names itself instead.
    if (result.output.empty() && result.killedBy == SIGABRT &&
        result.standardError.find("terminate called without an active exception") !=
            std::string::npos) {
      continue;
    }
    const std::string label = std::to_string(megabytes) + " MiB";
    ASSERT_EQ(result.killedBy, 0) << label;
    EXPECT_EQ(result.exitStatus, 0) << label;
    std::string report = reportLine(result.output);
    if (report == "Error 7") {
      sawReport = true;
    } else if (report != "Error 64 at pgm-ctr: 410") {  // the level tag: a name too long
      EXPECT_EQ(report, "") << label;
      EXPECT_NE(result.output.find("Freeware for sysops"), std::string::npos) << label;
    }
  }
  EXPECT_TRUE(sawReport);
}

// A BBS tree that other users share, as a root crontab meets it: the BBS's
// own user owns the display directory and its list, and a co-sysop is a
// second local user. Skipped, with the reason, where users cannot be made.
class SharedBbs : public LiveBbs {
 protected:
  void SetUp() override {
    LiveBbs::SetUp();
    std::string whyNot;
    std::optional<TestUser> bbsUser = testUser("kembrix-bbs", whyNot);
    std::optional<TestUser> cosysopUser = testUser("kembrix-cosysop", whyNot);
    if (!bbsUser || !cosysopUser) GTEST_SKIP() << whyNot;
    bbs = *bbsUser;
    cosysop = *cosysopUser;
    openTreeToEveryUser(tree.top());
    tree.writeFile("BBS/display/dirs10.bbs", "yesterday's list");
    giveTo(tree.path("BBS/display"), bbs);
    giveTo(tree.path("BBS/display/dirs10.bbs"), bbs);
  }
  ProgramRun runAs(const TestUser* user) {
    ProgramOptions options;
    if (user != nullptr) {
      options.runAsUser = user->uid;
      options.runAsGroup = user->gid;
    }
    return run(options);
  }
  static std::string ownerOf(const TestUser* user) {
    return user == nullptr ? "root" : "user " + std::to_string(user->uid);
  }
  // Every name of the display directory but the list itself.
  std::vector<std::string> strayNames() const {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(tree.path("BBS/display"))) {
      if (item.path().filename() != "dirs10.bbs") names.push_back(item.path().filename());
    }
    return names;
  }
  TestUser bbs;
  TestUser cosysop;
};

// A user at the limit of its processes: the program cannot split from its
// caller, nor start a thread, and runs in the one process as it always did.
TEST_F(SharedBbs, AUserAtItsProcessLimitStillGetsTheWholeList) {
#ifdef KEMBRIX_SANITIZED
  GTEST_SKIP() << "the sanitizer runtime needs threads of its own, which the limit refuses";
#endif
  std::string whyNot;
  // A user of this test's own: runs of another test as the same user would
  // count against the limit.
  std::optional<TestUser> limited = testUser("kembrix-limited", whyNot);
  if (!limited) GTEST_SKIP() << whyNot;
  tree.addAreaWithFiles(10, "More", "MORE", {"A.ZIP"}, {{"A.ZIP", 3}});
  const std::string complete = completeDisplayFile();
  tree.writeFile("BBS/display/dirs10.bbs", "yesterday's list");
  giveTo(tree.path("BBS/display"), *limited);
  giveTo(tree.path("BBS/display/dirs10.bbs"), *limited);
  ProgramOptions options;
  options.runAsUser = limited->uid;
  options.runAsGroup = limited->gid;
  options.processLimit = 1;
  ProgramRun result = run(options);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(reportLine(result.output), "");
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(tree.displayFile("10"), complete);
}

// Before: another user's link at display sent a root run's write into a
// root-only directory outside the tree, creating and replacing files there.
TEST_F(SharedBbs, AnotherUsersLinkOnTheWayIsRefusedAndNothingThereChanges) {
  tree.writeFile("outside/dirs10.bbs", "root's own file");
  fs::permissions(tree.path("outside"), fs::perms::owner_all);
  fs::permissions(tree.path("outside/dirs10.bbs"), fs::perms::owner_read);
  fs::rename(tree.path("BBS/display"), tree.path("BBS/real-display"));
  fs::create_symlink(tree.path("outside"), tree.path("BBS/display"));
  giveTo(tree.path("BBS/display"), cosysop);
  const auto before = tree.snapshot();
  ProgramRun result = runAs(nullptr);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(reportLine(result.output), "Error 75 at pgm-ctr: 410");
  EXPECT_EQ(result.standardError,
            "kembrix: error 75 at pgm-ctr: 410: creating the display file: "
            "BBS\\display\\dirs10.bbs: BBS/display is a symbolic link owned by user " +
                std::to_string(cosysop.uid) +
                ", which this run (root) does not follow on the way to the file it writes\n"
                "kembrix: only links of root or of the run's own user are followed there: "
                "replace it with the directory it should be, or give it to the run's user "
                "(chown -h root 'BBS/display')\n");
  EXPECT_TRUE(tree.snapshot() == before);
}

// The sysop's own links keep working: root's link for every run, and the
// BBS user's link for the BBS user's run.
TEST_F(SharedBbs, TheRunsOwnAndRootsLinksAreFollowed) {
  struct Case {
    const char* label;
    const TestUser* linkOwner;  // nullptr: root
    const TestUser* runAs;
  };
  const Case cases[] = {{"root's link, root's run", nullptr, nullptr},
                        {"root's link, the BBS user's run", nullptr, &bbs},
                        {"the BBS user's link, the BBS user's run", &bbs, &bbs}};
  fs::rename(tree.path("BBS/display"), tree.path("BBS/real-display"));
  for (const Case& c : cases) {
    fs::remove(tree.path("BBS/display"));
    fs::create_symlink("real-display", tree.path("BBS/display"));
    if (c.linkOwner != nullptr) giveTo(tree.path("BBS/display"), *c.linkOwner);
    tree.writeFile("BBS/real-display/dirs10.bbs", "yesterday's list");
    giveTo(tree.path("BBS/real-display/dirs10.bbs"), bbs);
    ProgramRun result = runAs(c.runAs);
    EXPECT_EQ(reportLine(result.output), "") << c.label;
    EXPECT_EQ(result.standardError, "") << c.label;
    EXPECT_NE(tree.read("BBS/real-display/dirs10.bbs").find("Games"), std::string::npos) << c.label;
  }
}

// Before: root replaced a 0444 list without a word (the host's access check
// says yes to root); the BBS user got 75.
TEST_F(SharedBbs, AReadOnlyListIsKeptForEveryUserRootIncluded) {
  fs::permissions(tree.path("BBS/display/dirs10.bbs"), fs::perms(0444));
  for (const TestUser* user :
       {static_cast<const TestUser*>(nullptr), static_cast<const TestUser*>(&bbs)}) {
    const auto before = tree.snapshot();
    ProgramRun result = runAs(user);
    EXPECT_EQ(reportLine(result.output), "Error 75 at pgm-ctr: 410") << ownerOf(user);
    EXPECT_EQ(result.standardError,
              "kembrix: error 75 at pgm-ctr: 410: creating the display file: "
              "BBS\\display\\dirs10.bbs: BBS/display/dirs10.bbs is read-only\n"
              "kembrix: the file is marked read-only, so runs keep it as it is: chmod u+w "
              "'BBS/display/dirs10.bbs' lets them replace it\n")
        << ownerOf(user);
    EXPECT_TRUE(tree.snapshot() == before) << ownerOf(user);
  }
}

// Before: the 0600 left-over of a killed root run gave the BBS user's runs
// 75 "permission denied" every night.
TEST_F(SharedBbs, RootsLeftOverIsRemovedByTheBbsUsersRun) {
  const fs::path leftOver = tree.path("BBS/display/.dirs10.bbs.kembrix-new");
  tree.writeFile("BBS/display/.dirs10.bbs.kembrix-new", "half a list");
  fs::permissions(leftOver, fs::perms(0600));
  ProgramRun result = runAs(&bbs);
  EXPECT_EQ(reportLine(result.output), "");
  EXPECT_EQ(result.standardError, "");
  EXPECT_NE(tree.displayFile("10").find("Games"), std::string::npos);
  EXPECT_EQ(strayNames(), std::vector<std::string>{});
}

// Before: another user's file at the new file's name under a shared lock
// gave 70 every night, with nothing to say what to remove; a link, FIFO or
// directory there gave 75 every night.
TEST_F(SharedBbs, AnythingElseAtTheNewNameIsNamedWithItsOwnerAndFix) {
  const std::string newName = "BBS/display/.dirs10.bbs.kembrix-new";
  struct Case {
    const char* label;
    std::function<int()> plant;  // a descriptor to close afterwards, or -1
    std::string what;
    const char* removal;
  };
  const std::string owner = "user " + std::to_string(cosysop.uid);
  const Case cases[] = {
      {"a shared lock on another user's file",
       [&] {
         tree.writeFile(newName, "a co-sysop's notes");
         giveTo(tree.path(newName), cosysop);
         int held = ::open(tree.path(newName).c_str(), O_RDONLY | O_CLOEXEC);
         EXPECT_EQ(::flock(held, LOCK_SH), 0);
         return held;
       },
       "a file of " + owner + ", held under a shared lock (process " + std::to_string(::getpid()) +
           ")",
       "rm"},
      {"another user's file, unlocked",
       [&] {
         tree.writeFile(newName, "a co-sysop's notes");
         giveTo(tree.path(newName), cosysop);
         return -1;
       },
       "a file of " + owner, "rm"},
      {"a link",
       [&] {
         fs::create_symlink("/etc/passwd", tree.path(newName));
         giveTo(tree.path(newName), cosysop);
         return -1;
       },
       "a symbolic link of " + owner, "rm"},
      {"a FIFO",
       [&] {
         makeFifo(tree.path(newName));
         giveTo(tree.path(newName), cosysop);
         return -1;
       },
       "a FIFO, socket or device of " + owner, "rm"},
      {"a directory",
       [&] {
         tree.makeDirectory(newName);
         giveTo(tree.path(newName), cosysop);
         return -1;
       },
       "a directory of " + owner, "rmdir"},
  };
  for (const Case& c : cases) {
    const int keep = c.plant();
    const auto before = tree.snapshot();
    for (const TestUser* user :
         {static_cast<const TestUser*>(nullptr), static_cast<const TestUser*>(&bbs)}) {
      ProgramRun result = runAs(user);
      EXPECT_EQ(result.exitStatus, 0) << c.label;
      EXPECT_EQ(reportLine(result.output), "Error 75 at pgm-ctr: 410") << c.label;
      std::string expected =
          "kembrix: error 75 at pgm-ctr: 410: creating the display file: "
          "BBS\\display\\dirs10.bbs: ";
      expected += newName + " is " + c.what;
      expected += ", not a run's new file, and stands where runs write their new list\n";
      expected += "kembrix: remove it to let runs go on: " + std::string(c.removal) + " '";
      expected += newName + "'\n";
      EXPECT_EQ(result.standardError, expected) << c.label << ", " << ownerOf(user) << "'s run";
      EXPECT_TRUE(tree.snapshot() == before) << c.label;
    }
    if (keep >= 0) ::close(keep);
    std::error_code ignored;
    fs::remove(tree.path(newName), ignored);
  }
}

// Before: a lease on a listing or on the database held the run's open for
// the kernel's lease-break time (45 s); now the open is refused at once.
TEST_F(LiveBbs, ALeaseOnAListingOrTheDatabaseIsLockedOrBusyAtOnce) {
  struct Case {
    const char* file;
    const char* report;
    std::string line;
  };
  const Case cases[] = {
      {"BBS/FILES/GAMES/FILES.BBS", "Error 70 at pgm-ctr: 320",
       "kembrix: error 70 at pgm-ctr: 320: opening the area's listing: area 1 \"Games\": "
       "BBS\\FILES\\GAMES\\FILES.BBS: BBS/FILES/GAMES/FILES.BBS: locked or busy\n"},
      {"BBS/mwork/farea.dat", "Error 70 at pgm-ctr: 210",
       "kembrix: error 70 at pgm-ctr: 210: opening the area database: BBS\\mwork\\farea.dat: "
       "BBS/mwork/farea.dat: locked or busy\n"},
  };
  for (const Case& c : cases) {
    tree.writeFile("BBS/display/dirs10.bbs", "yesterday's list");
    int leased = ::open(tree.path(c.file).c_str(), O_RDONLY | O_CLOEXEC);
    // The lease's break is told by a signal that is ignored by default, not
    // SIGIO, which would end the test.
    ASSERT_EQ(::fcntl(leased, F_SETSIG, SIGURG), 0);
    if (::fcntl(leased, F_SETLEASE, F_WRLCK) != 0) {
      ::close(leased);
      GTEST_SKIP() << "this file system takes no leases (errno " << errno << ")";
    }
    ProgramOptions options;
    // Far below the lease-break time: a run that waited for it is killed.
    options.deadline = std::chrono::milliseconds(10000);
    ProgramRun result = run(options);
    ::close(leased);
    EXPECT_FALSE(result.timedOut) << c.file;
    EXPECT_EQ(result.exitStatus, 0) << c.file;
    EXPECT_EQ(reportLine(result.output), c.report) << c.file;
    EXPECT_EQ(result.standardError, c.line) << c.file;
    EXPECT_EQ(tree.displayFile("10"), "yesterday's list") << c.file;
  }
}

}  // namespace

}  // namespace kembrix
