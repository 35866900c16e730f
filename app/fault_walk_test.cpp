// Fails each host call of a whole run in turn, with each kind of refusal,
// and checks what the run leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <set>

#include "dos/errors.h"
#include "testing/bbs_tree.h"
#include "testing/fault_injecting_file_system.h"
#include "testing/host_only.h"
#include "testing/process_census.h"
#include "testing/tree_run.h"

namespace kembrix {

namespace {

using Mode = FaultInjectingFileSystem::Mode;

// What a run with one refused call must end in.
enum class Rule {
  // The report carries the host table's number for the errno; only a
  // directory handle that failed to close may be passed over.
  hostTableNumber,
  // A name gone: the report is 53 or 76, or the run goes on without it.
  missingOrNotFound,
  // A name gone between its look-up and its open is missing, not a failure:
  // its area is left out, or the program is not set up.
  goneBeforeOpenIsMissing,
  // The call is retried: the run is the same as without the refusal.
  retriedUnchanged,
  // A write that stored less than it was given is a full disk.
  shortWriteIsDiskFull,
};

// One kind of refusal, made at every call of the run (or at every call of
// one member).
struct Refusal {
  const char* label;
  HostError error;
  Mode mode;
  const char* onlyCall;  // nullptr: every call
  Rule rule;
};

constexpr Refusal kRefusals[] = {
    {"access denied", HostError::accessDenied, Mode::refuse, nullptr, Rule::hostTableNumber},
    {"an I/O error", HostError::ioError, Mode::refuse, nullptr, Rule::hostTableNumber},
    {"no space", HostError::noSpace, Mode::refuse, nullptr, Rule::hostTableNumber},
    {"no descriptor", HostError::tooManyOpenInProcess, Mode::refuse, nullptr,
     Rule::hostTableNumber},
    {"not found", HostError::notFound, Mode::refuse, nullptr, Rule::missingOrNotFound},
    {"not found at an open", HostError::notFound, Mode::refuse, "openForReading",
     Rule::goneBeforeOpenIsMissing},
    {"interrupted", HostError::interrupted, Mode::refuse, nullptr, Rule::retriedUnchanged},
    {"a short write", HostError::none, Mode::shortWrite, "write", Rule::shortWriteIsDiskFull},
};

struct Report {
  int errorNumber = 0;  // 0: no report
  int location = 0;
};

Report reportOf(const TreeRun& run) {
  static const std::regex line("Error ([0-9]+) at pgm-ctr: ([0-9]+)");
  std::smatch match;
  std::string row = screenRow(run.screen, 7);
  if (!std::regex_search(row, match, line)) return {};
  return {std::stoi(match[1]), std::stoi(match[2])};
}

constexpr char kOldDisplayFile[] = "yesterday's list";
constexpr char kDisplayName[] = "BBS/display/dirs0.bbs";
constexpr char kNewFileName[] = "BBS/display/.dirs0.bbs.kembrix-new";
constexpr char kLeftOver[] = "left behind by a killed run";

// What the display directory holds after a run: its names and their bytes.
std::map<std::string, std::string> displayDirectory(const BbsTree& tree) {
  std::map<std::string, std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(tree.path("BBS/display"))) {
    names[item.path().filename().string()] =
        tree.read("BBS/display/" + item.path().filename().string());
  }
  return names;
}

// One run of the fixture with call `n` refused, and what it left.
struct FailingRun {
  long n = 0;
  HostError error = HostError::none;
  std::string label;
  std::string call;
  TreeRun run;
  std::string name;  // what the refused call was given, or the name its handle was opened by
  std::size_t handlesLeftOpen = 0;  // through the file system under test
  Report report;
  std::string displayFile;
  std::map<std::string, std::string> displayDirectory;
};

class FaultWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.makeStandardBbs("Sam");
    tree.addAreaWithFiles(0, "Exact names", "EXACT", {"A.ZIP  text", " more", "B.ZIP"},
                          {{"A.ZIP", 10}, {"B.ZIP", 20}});
    tree.addAreaWithFiles(0, "Lower case on disk", "LOWER", {"C.ZIP", "MISSING.ZIP"},
                          {{"c.zip", 30}});
    tree.addAreaWithFiles(100, "Skipped", "HIGH", {"D.ZIP"}, {});
    tree.addArea(0, "No listing", "BBS\\FILES\\EXACT", "BBS\\FILES\\EXACT\\NONE.BBS");
    // A listing kept apart from its area's directory, which is then opened
    // on its own.
    tree.addArea(0, "Listed apart", "BBS\\FILES\\EXACT", "BBS\\FILES\\LOWER\\FILES.BBS");
    // Yesterday's list, and a new file that a killed run left behind: the
    // walk also refuses every call that removes it.
    plantYesterday();
    {
      TreeFileSystem fs(tree);
      FaultInjectingFileSystem counting(fs);
      counting.onCall = [&](const HostCall& call) { names.emplace_back(call.name); };
      clean = runInTree(tree, "0", &counting);
      calls = counting.callLog();
    }
    complete = tree.displayFile("0");
    EXPECT_FALSE(tree.exists(kNewFileName));
    plantYesterday();
    before = tree.snapshot();
    descriptors = openDescriptors();
  }

  void plantYesterday() {
    tree.writeFile(kDisplayName, kOldDisplayFile);
    std::filesystem::permissions(tree.path(kDisplayName), std::filesystem::perms(0640));
    tree.writeFile(kNewFileName, kLeftOver);
    std::filesystem::permissions(tree.path(kNewFileName), std::filesystem::perms(0600));
  }

  long callCount() const { return static_cast<long>(calls.size()); }
  const std::string& callAt(long n) const { return calls[static_cast<std::size_t>(n - 1)]; }

  // Runs with call `n` refused as `refusal` says, and checks what every run
  // must do (expectEveryRunsInvariants).
  FailingRun runFailingAt(long n, const Refusal& refusal) {
    FailingRun result;
    result.n = n;
    result.error = refusal.error;
    result.call = callAt(n);
    result.name = names[static_cast<std::size_t>(n - 1)];
    result.label = std::string(refusal.label) + " at call " + std::to_string(n) + " (" +
                   result.call + " " + result.name + ")";
    plantYesterday();
    {
      TreeFileSystem fs(tree);
      FaultInjectingFileSystem faulty(fs);
      faulty.failCall(n, refusal.error, refusal.mode);
      result.run = runInTree(tree, "0", &faulty);
      result.handlesLeftOpen = faulty.openHandles().size();
    }
    ++failingRuns;
    result.report = reportOf(result.run);
    result.displayFile = tree.displayFile("0");
    result.displayDirectory = displayDirectory(tree);
    expectEveryRunsInvariants(result);
    return result;
  }

  // Whatever the refusal: exit status 0, no handle or descriptor left open,
  // nothing below the tree changed but the display directory, and that holds
  // yesterday's list or today's whole one, never a part, and nothing new:
  // at most the file a killed run left, as it was.
  void expectEveryRunsInvariants(const FailingRun& result) const {
    EXPECT_EQ(result.run.exitStatus, 0) << result.label;
    EXPECT_EQ(result.handlesLeftOpen, 0u) << result.label << ": a handle left open";
    EXPECT_EQ(openDescriptors(), descriptors) << result.label << ": a descriptor left open";
    auto after = tree.snapshot();
    for (const auto& [name, entry] : before) {
      if (name.rfind("BBS/display", 0) == 0) continue;
      EXPECT_TRUE(after.count(name) && after.at(name) == entry) << result.label << ": " << name;
    }
    EXPECT_TRUE(result.displayFile == kOldDisplayFile || endsWithTheFooter(result))
        << result.label << ": a part of a list at the display name";
    for (const auto& [name, bytes] : result.displayDirectory) {
      if (name == "dirs0.bbs") continue;
      EXPECT_EQ(name, ".dirs0.bbs.kembrix-new") << result.label << ": something new";
      EXPECT_EQ(bytes, kLeftOver) << result.label << ": the run's new file stayed behind";
    }
  }

  void expectRule(Rule rule, const FailingRun& result) {
    switch (rule) {
      case Rule::hostTableNumber:
        return expectHostTableNumber(result);
      case Rule::missingOrNotFound:
        return expectMissingOrNotFound(result);
      case Rule::goneBeforeOpenIsMissing:
        return expectGoneBeforeOpenIsMissing(result);
      case Rule::retriedUnchanged:
        return expectRetriedUnchanged(result);
      case Rule::shortWriteIsDiskFull:
        return expectShortWriteIsDiskFull(result);
    }
  }

  void expectHostTableNumber(const FailingRun& result) {
    if (isUnreadableLeftOver(result) && hostTellsLockHolders()) {
      // A left-over this run may not read is another user's: the host is
      // asked who holds it instead, and nobody does, so it is removed. A
      // host that keeps no list of locks leaves it to the sysop (75).
      EXPECT_EQ(result.report.errorNumber, 0) << result.label;
      EXPECT_EQ(result.displayFile, complete) << result.label;
      return;
    }
    if (result.report.errorNumber == 0) {
      // A handle that failed to close loses nothing; a display directory not
      // synced after the rename leaves today's list in place, with a warning.
      EXPECT_TRUE(result.call == "close" || result.call == "syncDirectory") << result.label;
      EXPECT_EQ(result.displayFile, complete) << result.label;
      if (result.call == "syncDirectory") {
        EXPECT_NE(result.run.standardError.find("its directory could not be synced"),
                  std::string::npos)
            << result.label;
      }
      return;
    }
    EXPECT_EQ(result.report.errorNumber, errorNumberFor(result.error)) << result.label;
    noteLocation(result);
    expectStoppedFile(result);
  }

  bool hostTellsLockHolders() const {
    TreeFileSystem fs(tree);
    HostResult<LockHolders> holders = fs.lockHoldersOf(FileInfo{});
    return holders.ok() && holders.value.known;
  }

  static bool isUnreadableLeftOver(const FailingRun& result) {
    return result.call == "openForReading" && result.name == ".dirs0.bbs.kembrix-new" &&
           (result.error == HostError::accessDenied || result.error == HostError::notPermitted);
  }

  void expectMissingOrNotFound(const FailingRun& result) const {
    if (result.report.errorNumber == 0) {
      // Not set up, or ended with what it found.
      if (result.displayFile != kOldDisplayFile) {
        EXPECT_TRUE(endsWithTheFooter(result)) << result.label;
      }
      return;
    }
    EXPECT_TRUE(result.report.errorNumber == 53 || result.report.errorNumber == 76) << result.label;
    expectStoppedFile(result);
  }

  bool endsWithTheFooter(const FailingRun& result) const {
    const std::string footer =
        complete.substr(complete.rfind("@X0F", complete.find("@X0AKembrix")));
    return result.displayFile.size() >= footer.size() &&
           result.displayFile.substr(result.displayFile.size() - footer.size()) == footer;
  }

  void expectGoneBeforeOpenIsMissing(const FailingRun& result) const {
    EXPECT_EQ(result.report.errorNumber, 0) << result.label;
    if (result.displayFile == kOldDisplayFile) {
      // KEMBRIX.CFG itself went: not set up.
      EXPECT_NE(screenRow(result.run.screen, 5).find("Please set up the program!"),
                std::string::npos)
          << result.label;
      return;
    }
    EXPECT_TRUE(endedNormally(result)) << result.label;
    if (result.name == ".dirs0.bbs.kembrix-new") {
      // The left-over file gone meanwhile: nothing to remove.
      EXPECT_EQ(result.displayFile, complete) << result.label;
      return;
    }
    // A listing gone leaves its area out; the database gone lists nothing.
    EXPECT_LT(result.displayFile.size(), complete.size()) << result.label;
    EXPECT_TRUE(endsWithTheFooter(result)) << result.label;
  }

  void expectRetriedUnchanged(const FailingRun& result) const {
    EXPECT_EQ(result.displayFile, complete) << result.label;
    EXPECT_EQ(result.run.transcript, clean.transcript) << result.label;
    EXPECT_EQ(result.displayDirectory.size(), 1u) << result.label;
  }

  void expectShortWriteIsDiskFull(const FailingRun& result) const {
    EXPECT_EQ(result.report.errorNumber, error_number::kDiskFull) << result.label;
    EXPECT_EQ(result.report.location, locationNumber(Location::displayWrite)) << result.label;
    expectStoppedFile(result);
  }

  bool endedNormally(const FailingRun& result) const {
    return result.report.errorNumber == 0 &&
           screenRow(result.run.screen, 9) == screenRow(clean.screen, 9);
  }

  // The run stopped at its report: yesterday's list stays as it was, with
  // its mode.
  void expectStoppedFile(const FailingRun& result) const {
    EXPECT_EQ(result.displayFile, kOldDisplayFile) << result.label;
    if (testHost().hasPermissionBits) {
      EXPECT_EQ(std::filesystem::status(tree.path(kDisplayName)).permissions(),
                std::filesystem::perms(0640))
          << result.label;
    }
  }

  // The same call fails at one place, whatever the errno.
  void noteLocation(const FailingRun& result) {
    auto [known, inserted] = locationOfCall.emplace(result.n, result.report.location);
    EXPECT_EQ(known->second, result.report.location) << result.label << ": location moved";
    locations.insert(result.report.location);
  }

  BbsTree tree;
  TreeRun clean;
  std::vector<std::string> calls;
  std::vector<std::string> names;
  std::string complete;
  std::map<std::string, BbsTree::Entry> before;
  std::size_t descriptors = 0;
  long failingRuns = 0;
  std::map<long, int> locationOfCall;  // call number -> the location it fails at
  std::set<int> locations;
};

TEST_F(FaultWalk, EveryRefusalOfEveryCallEndsAsItsRuleSays) {
  ASSERT_GT(calls.size(), 30u);
  for (const Refusal& refusal : kRefusals) {
    long runs = 0;
    for (long n = 1; n <= callCount(); ++n) {
      if (refusal.onlyCall != nullptr && callAt(n) != refusal.onlyCall) continue;
      expectRule(refusal.rule, runFailingAt(n, refusal));
      ++runs;
    }
    // A refusal of one member still meets several calls: KEMBRIX.CFG, the
    // database and the listings are opened, the display file written often.
    EXPECT_GE(runs, refusal.onlyCall != nullptr ? 3 : callCount()) << refusal.label;
  }
  // Configuration, database, listing, area directory, area file and display
  // file operations all show up under their own numbers.
  for (Location expected : {Location::configurationLookup,
                            Location::configurationOpen,
                            Location::configurationRead,
                            Location::databaseOpen,
                            Location::databaseReadLevel,
                            Location::databaseReadName,
                            Location::databaseLength,
                            Location::databaseReadDirectory,
                            Location::databaseReadListingPath,
                            Location::databaseClose,
                            Location::listingLookup,
                            Location::listingOpen,
                            Location::listingRead,
                            Location::areaDirectoryOpen,
                            Location::areaFileLookup,
                            Location::displayCreate,
                            Location::displayLock,
                            Location::displayWrite,
                            Location::displayOwnership,
                            Location::displaySync,
                            Location::displayReplace}) {
    EXPECT_TRUE(locations.count(locationNumber(expected))) << locationNumber(expected);
  }
  std::cout << "[ fault walk ] " << calls.size() << " host calls per run, " << failingRuns
            << " failing runs over " << std::size(kRefusals) << " refusals, " << locations.size()
            << " distinct locations\n";
}

// A run that fails after its new file was made must remove it again; every
// call of that run refused in turn, the removal included, still leaves
// yesterday's list, and a new file whose removal was refused is gone after
// the next run.
TEST(FaultWalkOfAFailingRun, EveryRefusalLeavesYesterdaysListAndNoNewFile) {
  BbsTree tree;
  tree.makeStandardBbs("Sam");
  tree.addAreaWithFiles(0, "Games", "GAMES", {"A.ZIP"}, {{"A.ZIP", 10}});
  tree.addArea(0, "Gone", "BBS\\FILES\\GONE", "BBS\\FILES\\GAMES\\FILES.BBS");
  tree.writeFile(kDisplayName, kOldDisplayFile);
  std::vector<std::string> calls;
  {
    TreeFileSystem fs(tree);
    FaultInjectingFileSystem counting(fs);
    TreeRun failing = runInTree(tree, "0", &counting);
    ASSERT_EQ(reportOf(failing).errorNumber, error_number::kPathNotFound);
    calls = counting.callLog();
  }
  ASSERT_NE(std::find(calls.begin(), calls.end(), "removeAt"), calls.end());
  for (long n = 1; n <= static_cast<long>(calls.size()); ++n) {
    const std::string& call = calls[static_cast<std::size_t>(n - 1)];
    const std::string label = "an I/O error at call " + std::to_string(n) + " (" + call + ")";
    {
      TreeFileSystem fs(tree);
      FaultInjectingFileSystem faulty(fs);
      faulty.failCall(n, HostError::ioError);
      TreeRun run = runInTree(tree, "0", &faulty);
      EXPECT_EQ(run.exitStatus, 0) << label;
      EXPECT_NE(reportOf(run).errorNumber, 0) << label;
      EXPECT_TRUE(faulty.openHandles().empty()) << label;
    }
    EXPECT_EQ(tree.displayFile("0"), kOldDisplayFile) << label;
    if (call == "removeAt" && tree.exists(kNewFileName)) {
      runInTree(tree, "0");  // the next run removes what this one could not
    }
    EXPECT_EQ(displayDirectory(tree).size(), 1u) << label << ": a new file stayed behind";
  }
}

// Another user's left-over that the run may not open is judged by the
// host's list of locks and removed; every call of that run refused in turn,
// the look at the list included, still leaves yesterday's list or today's
// whole one, and nothing new beside it.
TEST(FaultWalkOfAnUnreadableLeftOver, EveryRefusalLeavesAWholeListAndNothingNew) {
  struct Unreadable : ForwardingFileSystem {
    using ForwardingFileSystem::ForwardingFileSystem;
    HostResult<OpenedDescriptor> openForReading(int dir, const std::string& name) override {
      if (name == ".dirs0.bbs.kembrix-new") {
        return HostResult<OpenedDescriptor>::failure(HostError::accessDenied);
      }
      return ForwardingFileSystem::openForReading(dir, name);
    }
  };
  BbsTree tree;
  tree.makeStandardBbs("Sam");
  tree.addAreaWithFiles(0, "Games", "GAMES", {"A.ZIP"}, {{"A.ZIP", 10}});
  auto plant = [&] {
    tree.writeFile(kDisplayName, kOldDisplayFile);
    tree.writeFile(kNewFileName, kLeftOver);
  };
  plant();
  std::vector<std::string> calls;
  std::string complete;
  {
    TreeFileSystem fs(tree);
    HostResult<LockHolders> holders = fs.lockHoldersOf(FileInfo{});
    if (!holders.ok() || !holders.value.known) GTEST_SKIP() << "the host keeps no list of locks";
    Unreadable unreadable(fs);
    FaultInjectingFileSystem counting(unreadable);
    TreeRun clean = runInTree(tree, "0", &counting);
    ASSERT_EQ(reportOf(clean).errorNumber, 0);
    calls = counting.callLog();
    complete = tree.displayFile("0");
  }
  ASSERT_NE(std::find(calls.begin(), calls.end(), "lockHoldersOf"), calls.end());
  for (long n = 1; n <= static_cast<long>(calls.size()); ++n) {
    const std::string& call = calls[static_cast<std::size_t>(n - 1)];
    const std::string label = "an I/O error at call " + std::to_string(n) + " (" + call + ")";
    plant();
    {
      TreeFileSystem fs(tree);
      Unreadable unreadable(fs);
      FaultInjectingFileSystem faulty(unreadable);
      faulty.failCall(n, HostError::ioError);
      TreeRun run = runInTree(tree, "0", &faulty);
      EXPECT_EQ(run.exitStatus, 0) << label;
      EXPECT_TRUE(faulty.openHandles().empty()) << label;
    }
    const std::string list = tree.displayFile("0");
    EXPECT_TRUE(list == kOldDisplayFile || list == complete) << label;
    for (const auto& [name, bytes] : displayDirectory(tree)) {
      if (name == "dirs0.bbs") continue;
      EXPECT_EQ(name, ".dirs0.bbs.kembrix-new") << label << ": something new";
      EXPECT_EQ(bytes, kLeftOver) << label << ": the run's new file stayed behind";
    }
  }
}

}  // namespace

}  // namespace kembrix
