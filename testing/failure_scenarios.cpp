/*
 * Supplies a table of runs that end in an error report, and the steps and checks around each of
 * them. A test builds the common tree with makeFailureScenarioBbs(), passes it to arrangeFailure()
 * and keeps the snapshot that returns, runs the program with the scenario's argument, and then
 * gives the snapshot to expectTreeAfterFailure(). standardErrorOf() turns the scenario's lines
 * into the text to compare with standard error. expectOnlyDisplayFileChanged() is the looser
 * check, for a run that may write its display file.
 */
#include "testing/failure_scenarios.h"

#include <gtest/gtest.h>

#include "dos/errors.h"
#include "platform/host_traits.h"
#include "testing/host_only.h"
#include "testing/tree_run.h"

namespace kembrix {

namespace fs = std::filesystem;

namespace {

// Puts a directory where the run expects a file, so that the name exists but cannot be opened as
// one. The file has to go first, since a directory cannot be made under a name that is taken.
void replaceByDirectory(BbsTree& tree, const std::string& file) {
  fs::remove(tree.path(file));
  tree.makeDirectory(file);
}

// The entries follow the stages of a run, and each spoils one stage while leaving the earlier ones
// intact, so the number after "pgm-ctr:" shows how far the run got. The common tree already holds
// area 1 "Games", which is why an area added by a scenario is reported as area 2. The designated
// initializers must stay in the order in which FailureScenario declares its members.
std::vector<FailureScenario> makeScenarios() {
  return {
      // Before the display file: the configuration and the database.
      {.label = "configurationIsADirectory",
       .arrange = [](BbsTree& bbs) { replaceByDirectory(bbs, "KEMBRIX.CFG"); },
       .argument = "10",
       .report = "Error 75 at pgm-ctr: 120",
       .standardError =
           {"error 75 at pgm-ctr: 120: opening KEMBRIX.CFG: KEMBRIX.CFG is a directory"}},
      {.label = "noMworkDirectory",
       .arrange = [](BbsTree& bbs) { fs::remove_all(bbs.path("BBS/mwork")); },
       .argument = "10",
       .report = "Error 76 at pgm-ctr: 210",
       .standardError = {"error 76 at pgm-ctr: 210: opening the area database: "
                         "BBS\\mwork\\farea.dat: BBS/mwork does not exist"}},
      {.label = "noBbsRoot",
       .arrange = [](BbsTree& bbs) { bbs.writeConfiguration("NOWHERE", "S"); },
       .argument = "10",
       .report = "Error 76 at pgm-ctr: 210",
       .standardError = {"error 76 at pgm-ctr: 210: opening the area database: "
                         "NOWHERE\\mwork\\farea.dat: NOWHERE does not exist"}},
      {.label = "tildeBbsRoot",
       .arrange = [](BbsTree& bbs) { bbs.writeConfiguration("~\\BBS", "S"); },
       .argument = "10",
       .report = "Error 76 at pgm-ctr: 210",
       .standardError = {"error 76 at pgm-ctr: 210: opening the area database: "
                         "~\\BBS\\mwork\\farea.dat: ~ does not exist",
                         "line 1 of KEMBRIX.CFG, the BBS root, starts with \"~\", which is not "
                         "expanded here: write the directory in full"}},
      {.label = "configurationSavedAsUtf16",
       .arrange =
           [](BbsTree& bbs) {
             bbs.writeFile("KEMBRIX.CFG", std::string("\xFF\xFE"
                                                      "B\0B\0S\0\r\0\n\0S\0\r\0\n\0",
                                                      18));
           },
       .argument = "10",
       .report = "Error 76 at pgm-ctr: 210",
       .standardError = {"error 76 at pgm-ctr: 210: opening the area database: \u00A0\u25A0B B S "
                         "\\mwork\\farea.dat: \u00A0\u25A0B B S  does not exist",
                         "warning: KEMBRIX.CFG is saved as UTF-16 (\"Unicode\" in Notepad), so "
                         "every other byte is a 0: line 1 reads as \"\u00A0\u25A0B B S \\\"; "
                         "save the file as plain text (\"ANSI\" in Notepad, or iconv -f UTF-16 "
                         "-t CP437)"}},
      {.label = "databaseIsADirectory",
       .arrange = [](BbsTree& bbs) { replaceByDirectory(bbs, "BBS/mwork/farea.dat"); },
       .argument = "10",
       .report = "Error 75 at pgm-ctr: 210",
       .standardError = {"error 75 at pgm-ctr: 210: opening the area database: "
                         "BBS\\mwork\\farea.dat: BBS/mwork/farea.dat is a directory"}},
      // Creating the display file.
      {.label = "noDisplayDirectory",
       .arrange = [](BbsTree& bbs) { fs::remove_all(bbs.path("BBS/display")); },
       .argument = "10",
       .report = "Error 76 at pgm-ctr: 410",
       .standardError = {"error 76 at pgm-ctr: 410: creating the display file: "
                         "BBS\\display\\dirs10.bbs: BBS/display does not exist"}},
      {.label = "displayFileReadOnly",
       .arrange =
           [](BbsTree& bbs) {
             // Needs the display file to exist already, as fs::permissions throws for a missing
             // path; arrangeFailure() writes it before it calls this.
             fs::permissions(bbs.path("BBS/display/dirs10.bbs"), fs::perms(0444));
           },
       .argument = "10",
       .report = "Error 75 at pgm-ctr: 410",
       .standardError = {"error 75 at pgm-ctr: 410: creating the display file: "
                         "BBS\\display\\dirs10.bbs: " +
                             std::string("BBS/display/dirs10.bbs") + " is read-only",
                         "the file is marked read-only, so runs keep it as it is: " +
                             std::string(testHost().pathRules.clearReadOnlyCommand) + " " +
                             shellQuoted("BBS/display/dirs10.bbs", testHost().pathRules) +
                             " lets them replace it"}},
      {.label = "starInLevelTag",
       .arrange = [](BbsTree&) {},
       .argument = "*",
       .report = "Error 64 at pgm-ctr: 410",
       .standardError = {"error 64 at pgm-ctr: 410: creating the display file: "
                         "BBS\\display\\dirs*.bbs: the name holds \"*\" or \"?\"",
                         "warning: the level text \"*\" is not a plain number: it reads as level "
                         "0 and names the display file dirs*.bbs (kembrix takes no options: its "
                         "argument is the level)"}},
      {.label = "questionMarkInLevelTag",
       .arrange = [](BbsTree&) {},
       .argument = "1?",
       .report = "Error 64 at pgm-ctr: 410",
       .standardError = {"error 64 at pgm-ctr: 410: creating the display file: "
                         "BBS\\display\\dirs1?.bbs: the name holds \"*\" or \"?\"",
                         "warning: the level text \"1?\" is not a plain number: it reads as level "
                         "1 and names the display file dirs1?.bbs (kembrix takes no options: its "
                         "argument is the level)"}},
      // An area's listing.
      {.label = "emptyListingPath",
       .arrange = [](BbsTree& bbs) { bbs.addArea(0, "Blank", "", ""); },
       .argument = "10",
       .report = "Error 64 at pgm-ctr: 310",
       .standardError = {"error 64 at pgm-ctr: 310: looking up the area's listing: area 2 "
                         "\"Blank\": the name is empty"}},
      {.label = "starInListingPath",
       .arrange = [](BbsTree& bbs) { bbs.addArea(0, "X", "BBS", "BBS\\*.BBS"); },
       .argument = "10",
       .report = "Error 64 at pgm-ctr: 310",
       .standardError = {"error 64 at pgm-ctr: 310: looking up the area's listing: area 2 \"X\": "
                         "BBS\\*.BBS: the name holds \"*\" or \"?\""}},
      {.label = "listingDirectoryMissing",
       .arrange = [](BbsTree& bbs) { bbs.addArea(0, "A", "BBS", "BBS\\NODIR\\FILES.BBS"); },
       .argument = "10",
       .report = "Error 76 at pgm-ctr: 310",
       .standardError = {"error 76 at pgm-ctr: 310: looking up the area's listing: area 2 \"A\": "
                         "BBS\\NODIR\\FILES.BBS: BBS/NODIR does not exist"}},
      {.label = "listingIsADirectory",
       .arrange =
           [](BbsTree& bbs) {
             // The directory is made so that looking up the listing (310) succeeds and the failure
             // comes from opening it (320). With nothing under that name the run would not get as
             // far as the open.
             bbs.makeDirectory("BBS/LDIR");
             bbs.addArea(0, "A", "BBS", "BBS\\LDIR");
           },
       .argument = "10",
       .report = "Error 75 at pgm-ctr: 320",
       .standardError = {"error 75 at pgm-ctr: 320: opening the area's listing: area 2 \"A\": "
                         "BBS\\LDIR: BBS/LDIR is a directory"}},
      {.label = "listingReplacedByADirectory",
       .arrange = [](BbsTree& bbs) { replaceByDirectory(bbs, "BBS/FILES/GAMES/FILES.BBS"); },
       .argument = "10",
       .report = "Error 75 at pgm-ctr: 320",
       .standardError = {"error 75 at pgm-ctr: 320: opening the area's listing: area 1 \"Games\": "
                         "BBS\\FILES\\GAMES\\FILES.BBS: BBS/FILES/GAMES/FILES.BBS is a directory"}},
      // An area's directory and the names its listing gives.
      {.label = "areaDirectoryMissing",
       .arrange =
           [](BbsTree& bbs) {
             // The listing is real and sits outside the missing directory, so the run passes the
             // look-up and the open of the listing and fails only at the area's directory (350).
             bbs.writeFile("BBS/L.BBS", "A.ZIP\r\n");
             bbs.addArea(0, "A", "BBS\\GONE", "BBS\\L.BBS");
           },
       .argument = "10",
       .report = "Error 76 at pgm-ctr: 350",
       .standardError = {"error 76 at pgm-ctr: 350: opening the area's directory: area 2 \"A\": "
                         "BBS\\GONE: BBS/GONE does not exist"}},
      {.label = "entryOfWildcardsOnly",
       .arrange = [](BbsTree& bbs) { bbs.addAreaWithFiles(0, "A", "STAR", {"*.*"}, {}); },
       .argument = "10",
       .report = "Error 64 at pgm-ctr: 360",
       .standardError = {"error 64 at pgm-ctr: 360: looking up a file the listing names: area 2 "
                         "\"A\": *.*: the name holds \"*\" or \"?\"",
                         "line 1 of BBS/FILES/STAR/FILES.BBS names \"*.*\"; a file name cannot "
                         "hold \"*\" or \"?\""}},
      {.label = "entryBeginsWithStar",
       .arrange = [](BbsTree& bbs) { bbs.addAreaWithFiles(0, "X", "S", {"*.ZIP  all"}, {}); },
       .argument = "10",
       .report = "Error 64 at pgm-ctr: 360",
       .standardError = {"error 64 at pgm-ctr: 360: looking up a file the listing names: area 2 "
                         "\"X\": *.ZIP  all: the name holds \"*\" or \"?\"",
                         "line 1 of BBS/FILES/S/FILES.BBS names \"*.ZIP  all\"; a file name cannot "
                         "hold \"*\" or \"?\""}},
      {.label = "questionMarkInEntry",
       .arrange = [](BbsTree& bbs) { bbs.addAreaWithFiles(0, "X", "Q", {"A?.ZIP"}, {}); },
       .argument = "10",
       .report = "Error 64 at pgm-ctr: 360",
       .standardError = {"error 64 at pgm-ctr: 360: looking up a file the listing names: area 2 "
                         "\"X\": A?.ZIP: the name holds \"*\" or \"?\"",
                         "line 1 of BBS/FILES/Q/FILES.BBS names \"A?.ZIP\"; a file name cannot "
                         "hold \"*\" or \"?\""}},
  };
}

}  // namespace

// The table is built at the first call and lives until the program ends, so references to its
// scenarios stay valid between tests.
const std::vector<FailureScenario>& failureScenarios() {
  static const std::vector<FailureScenario> scenarios = makeScenarios();
  return scenarios;
}

void makeFailureScenarioBbs(BbsTree& tree) {
  tree.makeStandardBbs("Sam");
  // The listing says DOOM.ZIP while the file on disk is doom.zip, so on a host that tells case
  // apart the name must be matched without regard to case. Level 10 is the argument that most
  // scenarios run with.
  tree.addAreaWithFiles(10, "Games", "GAMES", {"DOOM.ZIP  a game", "QUAKE.ZIP"},
                        {{"doom.zip", 1000}, {"QUAKE.ZIP", 24}});
}

std::string displayFileOf(const FailureScenario& scenario) {
  // The argument goes in as typed, not as a number: "10" gives BBS/display/dirs10.bbs and "1?"
  // gives BBS/display/dirs1?.bbs.
  return "BBS/display/dirs" + scenario.argument + ".bbs";
}

std::map<std::string, BbsTree::Entry> arrangeFailure(BbsTree& tree,
                                                     const FailureScenario& scenario) {
  // Written before the scenario's own change, which may mark this very file read-only or remove
  // the directory it is in.
  tree.writeFile(displayFileOf(scenario), "old display file");
  scenario.arrange(tree);
  // Taken last, so that the scenario's own changes belong to the starting state and are not
  // mistaken for something the run did.
  return tree.snapshot();
}

void expectTreeAfterFailure(const BbsTree& tree, const FailureScenario& scenario,
                            const std::map<std::string, BbsTree::Entry>& before) {
  // A new list begun and removed again changes its directory's time alone.
  auto after = tree.snapshot();
  // For dirs10.bbs this is "BBS/display", the same relative form with "/" that snapshot() uses for
  // its keys.
  const std::string displayDirectory = fs::path(displayFileOf(scenario)).parent_path().string();
  // Drops the directory's own entry alone. Files inside it have their own keys, so a temporary
  // file left behind there still makes the maps differ. Where the scenario removed the directory,
  // there is no such key and the erase does nothing.
  after.erase(displayDirectory);
  auto expected = before;
  expected.erase(displayDirectory);
  // Comparing whole maps catches files that were created, deleted or rewritten, and also a file
  // whose bytes are the same but whose time has changed.
  EXPECT_EQ(after, expected) << scenario.label;
}

void expectOnlyDisplayFileChanged(const std::map<std::string, BbsTree::Entry>& before,
                                  const std::map<std::string, BbsTree::Entry>& after,
                                  const std::string& displayFile) {
  const std::string displayDirectory = fs::path(displayFile).parent_path().string();
  for (const auto& [name, entry] : after) {
    // Creating the display file changes its directory's time, nothing else.
    if (name == displayFile || name == displayDirectory) continue;
    // A name missing from the earlier snapshot was created by the run. The ASSERT returns from
    // this function at the first such name, which keeps the next line from dereferencing end().
    auto old = before.find(name);
    ASSERT_NE(old, before.end()) << "created: " << name;
    EXPECT_EQ(old->second, entry) << "changed: " << name;
  }
  // The loop above sees only names that still exist, so deletions need this second pass. The
  // display file is not exempt here: if it was there before, it must still be there.
  for (const auto& [name, entry] : before) {
    EXPECT_TRUE(after.count(name)) << "deleted: " << name;
  }
}

std::string standardErrorOf(const FailureScenario& scenario) {
  std::string text;
  // The lines write DOS paths with backslashes, so every "/" is a host
  // path's.
  for (const std::string& line : scenario.standardError) {
    // Each element becomes one line with its own prefix, so the two elements of tildeBbsRoot give
    // two lines that both begin with "kembrix: ". Literals in the table that stand side by side
    // without a comma are one element and stay on one line.
    text += "kembrix: " + shownHostPath(line) + "\n";
  }
  return text;
}

}  // namespace kembrix
