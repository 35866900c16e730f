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
#include "testing/tree_run.h"

namespace {

using Mode = FaultInjectingFileSystem::Mode;

std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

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
  std::string label;
  std::string call;
  TreeRun run;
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

  // Runs with call `n` refused, and checks what every ending must leave: exit
  // status 0, no handle or descriptor left open, nothing but the display file
  // changed, and that file either as it was or a prefix of the complete one.
  FailingRun runFailingAt(long n, int errnoValue, Mode mode = Mode::refuse) {
    FailingRun result;
    result.call = calls[static_cast<std::size_t>(n - 1)];
    result.label =
        "call " + std::to_string(n) + " (" + result.call + "), errno " + std::to_string(errnoValue);
    tree.writeFile("BBS/display/dirs0.bbs", kOldDisplayFile);
    {
      TreeFileSystem fs(tree);
      FaultInjectingFileSystem faulty(fs);
      faulty.failCall(n, errnoValue, mode);
      result.run = runInTree(tree, "0", &faulty);
      EXPECT_TRUE(faulty.openHandles().empty()) << result.label;
    }
    ++runs;
    EXPECT_EQ(result.run.exitStatus, 0) << result.label;
    EXPECT_EQ(openDescriptors(), descriptors) << result.label;
    result.report = reportOf(result.run);
    result.displayFile = tree.displayFile("0");
    auto after = tree.snapshot();
    for (const auto& [name, entry] : before) {
      if (name == "BBS/display/dirs0.bbs" || name == "BBS/display") continue;
      EXPECT_TRUE(after.count(name) && after.at(name) == entry) << result.label << ": " << name;
    }
    EXPECT_EQ(after.size(), before.size()) << result.label;
    return result;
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

  void noteLocation(const FailingRun& result) {
    auto [known, inserted] = locationOfCall.emplace(result.call + "#" + result.label.substr(0, 8),
                                                    result.report.location);
    EXPECT_EQ(known->second, result.report.location) << result.label << ": location moved";
    locations.insert(result.report.location);
  }

  long callCount() const { return static_cast<long>(calls.size()); }

  BbsTree tree;
  TreeRun clean;
  std::vector<std::string> calls;
  std::string complete;
  std::map<std::string, BbsTree::Entry> before;
  std::size_t descriptors = 0;
  int runs = 0;
  std::map<std::string, int> locationOfCall;  // the same call fails at one place, whatever errno
  std::set<int> locations;
};

TEST_F(FaultWalk, EveryRefusedCallEndsInTheReportWithTheHostTablesNumber) {
  ASSERT_GT(calls.size(), 30u);
  for (int errnoValue : {EACCES, EIO, ENOSPC, EMFILE}) {
    for (long n = 1; n <= callCount(); ++n) {
      FailingRun result = runFailingAt(n, errnoValue);
      if (result.report.errorNumber == 0) {
        // Only a directory handle that failed to close may be passed over.
        EXPECT_EQ(result.call, "close") << result.label;
        EXPECT_EQ(result.displayFile, complete) << result.label;
        continue;
      }
      int expected = errorNumberFromErrno(errnoValue);
      if (result.call == "lockExclusive" && errnoValue != EACCES) {
        expected = errorNumberFromErrno(errnoValue, PathPlace::fileToRewrite);
      }
      EXPECT_EQ(result.report.errorNumber, expected) << result.label;
      noteLocation(result);
      expectStoppedFile(result);
    }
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
    EXPECT_TRUE(locations.count(static_cast<int>(expected))) << static_cast<int>(expected);
  }
  std::cout << "[ fault walk ] " << calls.size() << " host calls per run, " << runs
            << " failing runs, " << locations.size() << " distinct locations\n";
}

TEST_F(FaultWalk, ANameGoneAtAnyCallIsMissingOrNotFound) {
  for (long n = 1; n <= callCount(); ++n) {
    FailingRun result = runFailingAt(n, ENOENT);
    if (result.report.errorNumber != 0) {
      EXPECT_TRUE(result.report.errorNumber == 53 || result.report.errorNumber == 76)
          << result.label;
      expectStoppedFile(result);
    }
  }
}

TEST_F(FaultWalk, ANameGoneBetweenItsLookUpAndItsOpenIsMissing) {
  int opens = 0;
  for (long n = 1; n <= callCount(); ++n) {
    if (calls[static_cast<std::size_t>(n - 1)] != "openForReading") continue;
    ++opens;
    FailingRun result = runFailingAt(n, ENOENT);
    EXPECT_EQ(result.report.errorNumber, 0) << result.label;
    if (result.displayFile == kOldDisplayFile) {
      // KEMBRIX.CFG itself went: not set up.
      EXPECT_EQ(
          screenRow(result.run.screen, 5).find("Please set up the program!") != std::string::npos,
          true)
          << result.label;
      continue;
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
  EXPECT_GE(opens, 3);  // KEMBRIX.CFG, the database and the listings
}

TEST_F(FaultWalk, AnInterruptedCallIsRetriedAndChangesNothing) {
  for (long n = 1; n <= callCount(); ++n) {
    FailingRun result = runFailingAt(n, EINTR);
    EXPECT_EQ(result.displayFile, complete) << result.label;
    EXPECT_EQ(result.run.transcript, clean.transcript) << result.label;
  }
}

TEST_F(FaultWalk, AWriteStoredShortIsADiskFull) {
  for (long n = 1; n <= callCount(); ++n) {
    if (calls[static_cast<std::size_t>(n - 1)] != "write") continue;
    FailingRun result = runFailingAt(n, 0, Mode::shortWrite);
    EXPECT_EQ(result.report.errorNumber, error_number::kDiskFull) << result.label;
    EXPECT_EQ(result.report.location, locationNumber(Location::displayWrite)) << result.label;
    expectStoppedFile(result);
  }
}

}  // namespace
