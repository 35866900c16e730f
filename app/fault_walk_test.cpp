// Fails each host call of a whole run in turn, with each kind of refusal,
// and checks what the run leaves behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <set>

#include "platform/errors.h"
#include "testing/bbs_tree.h"
#include "testing/fault_injecting_file_system.h"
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
  int errnoValue;
  Mode mode;
  const char* onlyCall;  // nullptr: every call
  Rule rule;
};

constexpr Refusal kRefusals[] = {
    {"EACCES", EACCES, Mode::refuse, nullptr, Rule::hostTableNumber},
    {"EIO", EIO, Mode::refuse, nullptr, Rule::hostTableNumber},
    {"ENOSPC", ENOSPC, Mode::refuse, nullptr, Rule::hostTableNumber},
    {"EMFILE", EMFILE, Mode::refuse, nullptr, Rule::hostTableNumber},
    {"ENOENT", ENOENT, Mode::refuse, nullptr, Rule::missingOrNotFound},
    {"ENOENT at an open", ENOENT, Mode::refuse, "openForReading", Rule::goneBeforeOpenIsMissing},
    {"EINTR", EINTR, Mode::refuse, nullptr, Rule::retriedUnchanged},
    {"a short write", 0, Mode::shortWrite, "write", Rule::shortWriteIsDiskFull},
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

constexpr char kOldDisplayFile[] = "an old display file";

// One run of the fixture with call `n` refused, and what it left.
struct FailingRun {
  long n = 0;
  int errnoValue = 0;
  std::string label;
  std::string call;
  TreeRun run;
  std::size_t handlesLeftOpen = 0;  // through the file system under test
  Report report;
  std::string displayFile;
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
    tree.writeFile("BBS/display/dirs0.bbs", kOldDisplayFile);
    {
      TreeFileSystem fs(tree);
      FaultInjectingFileSystem counting(fs);
      clean = runInTree(tree, "0", &counting);
      calls = counting.callLog();
    }
    complete = tree.displayFile("0");
    before = tree.snapshot();
    descriptors = openDescriptors();
  }

  long callCount() const { return static_cast<long>(calls.size()); }
  const std::string& callAt(long n) const { return calls[static_cast<std::size_t>(n - 1)]; }

  // Runs with call `n` refused as `refusal` says, and checks what every run
  // must do (expectEveryRunsInvariants).
  FailingRun runFailingAt(long n, const Refusal& refusal) {
    FailingRun result;
    result.n = n;
    result.errnoValue = refusal.errnoValue;
    result.call = callAt(n);
    result.label =
        std::string(refusal.label) + " at call " + std::to_string(n) + " (" + result.call + ")";
    tree.writeFile("BBS/display/dirs0.bbs", kOldDisplayFile);
    {
      TreeFileSystem fs(tree);
      FaultInjectingFileSystem faulty(fs);
      faulty.failCall(n, refusal.errnoValue, refusal.mode);
      result.run = runInTree(tree, "0", &faulty);
      result.handlesLeftOpen = faulty.openHandles().size();
    }
    ++failingRuns;
    result.report = reportOf(result.run);
    result.displayFile = tree.displayFile("0");
    expectEveryRunsInvariants(result);
    return result;
  }

  // Whatever the refusal: exit status 0, no handle or descriptor left open,
  // and nothing below the tree changed but the display file.
  void expectEveryRunsInvariants(const FailingRun& result) const {
    EXPECT_EQ(result.run.exitStatus, 0) << result.label;
    EXPECT_EQ(result.handlesLeftOpen, 0u) << result.label << ": a handle left open";
    EXPECT_EQ(openDescriptors(), descriptors) << result.label << ": a descriptor left open";
    auto after = tree.snapshot();
    for (const auto& [name, entry] : before) {
      if (name == "BBS/display/dirs0.bbs" || name == "BBS/display") continue;
      EXPECT_TRUE(after.count(name) && after.at(name) == entry) << result.label << ": " << name;
    }
    EXPECT_EQ(after.size(), before.size()) << result.label;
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
    if (result.report.errorNumber == 0) {
      EXPECT_EQ(result.call, "close") << result.label;
      EXPECT_EQ(result.displayFile, complete) << result.label;
      return;
    }
    int expected = errorNumberFromErrno(result.errnoValue);
    if (result.call == "lockExclusive" && result.errnoValue != EACCES) {
      expected = errorNumberFromErrno(result.errnoValue, PathPlace::fileToRewrite);
    }
    EXPECT_EQ(result.report.errorNumber, expected) << result.label;
    noteLocation(result);
    expectStoppedFile(result);
  }

  void expectMissingOrNotFound(const FailingRun& result) const {
    if (result.report.errorNumber == 0) return;
    EXPECT_TRUE(result.report.errorNumber == 53 || result.report.errorNumber == 76) << result.label;
    expectStoppedFile(result);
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
    // A listing gone leaves its area out; the database gone lists nothing.
    EXPECT_LT(result.displayFile.size(), complete.size()) << result.label;
    const std::string footer =
        complete.substr(complete.rfind("@X0F", complete.find("@X0AKembrix")));
    ASSERT_GE(result.displayFile.size(), footer.size()) << result.label;
    EXPECT_EQ(result.displayFile.substr(result.displayFile.size() - footer.size()), footer)
        << result.label;
  }

  void expectRetriedUnchanged(const FailingRun& result) const {
    EXPECT_EQ(result.displayFile, complete) << result.label;
    EXPECT_EQ(result.run.transcript, clean.transcript) << result.label;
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

  // The run stopped at its report: the file is the old one, or what the new
  // one holds up to the failure.
  void expectStoppedFile(const FailingRun& result) const {
    if (result.displayFile == kOldDisplayFile) return;
    EXPECT_EQ(complete.compare(0, result.displayFile.size(), result.displayFile), 0)
        << result.label;
    if (result.call == "write") {
      EXPECT_LT(result.displayFile.size(), complete.size()) << result.label << ": footer written";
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
                            Location::displayTruncate,
                            Location::displayWrite,
                            Location::displayClose}) {
    EXPECT_TRUE(locations.count(locationNumber(expected))) << locationNumber(expected);
  }
  std::cout << "[ fault walk ] " << calls.size() << " host calls per run, " << failingRuns
            << " failing runs over " << std::size(kRefusals) << " refusals, " << locations.size()
            << " distinct locations\n";
}

}  // namespace

}  // namespace kembrix
