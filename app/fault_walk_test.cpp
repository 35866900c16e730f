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
    tree.writeFile("BBS/display/dirs0.bbs", "an old display file");
    TreeFileSystem fs(tree);
    FaultInjectingFileSystem counting(fs);
    runInTree(tree, "0", &counting);
    calls = counting.callLog();
    complete = tree.displayFile("0");
    before = tree.snapshot();
  }

  BbsTree tree;
  std::vector<std::string> calls;
  std::string complete;
  std::map<std::string, BbsTree::Entry> before;
};

struct Refusal {
  int errnoValue;
  FaultInjectingFileSystem::Mode mode;
};

TEST_F(FaultWalk, EveryCallOfARunFailsCleanly) {
  ASSERT_GT(calls.size(), 30u);
  const std::vector<Refusal> refusals = {{ENOENT, FaultInjectingFileSystem::Mode::refuse},
                                         {EACCES, FaultInjectingFileSystem::Mode::refuse},
                                         {EIO, FaultInjectingFileSystem::Mode::refuse},
                                         {ENOSPC, FaultInjectingFileSystem::Mode::refuse},
                                         {EMFILE, FaultInjectingFileSystem::Mode::refuse},
                                         {0, FaultInjectingFileSystem::Mode::shortWrite}};
  std::map<long, int> locationOfCall;  // the same call fails at the same place, whatever the errno
  std::set<int> locations;
  int runs = 0;
  const std::size_t descriptors = openDescriptors();
  for (const Refusal& refusal : refusals) {
    for (long n = 1; n <= static_cast<long>(calls.size()); ++n) {
      const std::string& call = calls[static_cast<std::size_t>(n - 1)];
      if (refusal.mode == FaultInjectingFileSystem::Mode::shortWrite && call != "write") continue;
      const std::string label = "call " + std::to_string(n) + " (" + call + "), errno " +
                                std::to_string(refusal.errnoValue);
      tree.writeFile("BBS/display/dirs0.bbs", "an old display file");
      TreeFileSystem fs(tree);
      FaultInjectingFileSystem faulty(fs);
      faulty.failCall(n, refusal.errnoValue, refusal.mode);
      TreeRun run = runInTree(tree, "0", &faulty);
      ++runs;

      EXPECT_EQ(run.exitStatus, 0) << label;
      EXPECT_TRUE(faulty.openHandles().empty()) << label;
      EXPECT_EQ(openDescriptors(), descriptors + 1) << label;  // + the tree's own handle
      Report report = reportOf(run);
      std::string file = tree.displayFile("0");
      if (report.errorNumber == 0) {
        // Only a refusal the run may pass over ends normally: a name not
        // found, or a directory handle that failed to close.
        // A name that vanished counts as a missing file, so only the byte
        // totals may differ then.
        EXPECT_TRUE(refusal.errnoValue == ENOENT || call == "close") << label;
        if (refusal.errnoValue == ENOENT) {
          EXPECT_EQ(file.size(), complete.size()) << label;
        } else {
          EXPECT_EQ(file, complete) << label;
        }
        continue;
      }
      int expected = refusal.mode == FaultInjectingFileSystem::Mode::shortWrite
                         ? error_number::kDiskFull
                         : errorNumberFromErrno(refusal.errnoValue);
      if (refusal.errnoValue == ENOENT) {
        EXPECT_TRUE(report.errorNumber == 53 || report.errorNumber == 76) << label;
      } else {
        EXPECT_EQ(report.errorNumber, expected) << label;
      }
      auto [known, inserted] = locationOfCall.emplace(n, report.location);
      EXPECT_EQ(known->second, report.location) << label << ": location moved";
      locations.insert(report.location);
      // The display file: the old one untouched, or the bytes of the new one
      // written before the failure; a failed write leaves it short.
      if (file != "an old display file") {
        EXPECT_EQ(complete.compare(0, file.size(), file), 0) << label;
        if (call == "write") {
          EXPECT_LT(file.size(), complete.size()) << label;
        }
      }
      auto after = tree.snapshot();
      for (const auto& [name, entry] : before) {
        if (name == "BBS/display/dirs0.bbs" || name == "BBS/display") continue;
        EXPECT_TRUE(after.count(name) && after.at(name) == entry) << label << ": " << name;
      }
      EXPECT_EQ(after.size(), before.size()) << label;
    }
  }
  // Configuration, database, listing, area directory, area file and display
  // file operations all show up under their own numbers.
  for (Location expected :
       {Location::configurationLookup, Location::configurationOpen, Location::configurationRead,
        Location::databaseOpen, Location::databaseReadLevel, Location::databaseReadName,
        Location::databaseLength, Location::databaseReadDirectory,
        Location::databaseReadListingPath, Location::databaseClose, Location::listingLookup,
        Location::listingOpen, Location::listingRead, Location::areaDirectoryOpen,
        Location::areaFileLookup, Location::displayCreate, Location::displayWrite,
        Location::displayClose}) {
    EXPECT_TRUE(locations.count(static_cast<int>(expected))) << static_cast<int>(expected);
  }
  std::cout << "[ fault walk ] " << calls.size() << " host calls per run, " << runs
            << " failing runs, " << locations.size() << " distinct locations\n";
}

}  // namespace
