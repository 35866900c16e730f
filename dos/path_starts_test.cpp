/*
 * Checks where DOS paths start on the host, first as pure decisions and then through file
 * look-ups. The two table tests build a PathStarts from the shared drive map, a BBS root and a
 * host's rules, parse a path and compare the PathStart that comes back; no file is touched, so
 * Windows rules can be checked on a POSIX host. The last two tests hand a PathStarts to lookUpFile
 * over a temporary tree, to show what a start means for the file found or the failure thrown.
 */
#include "dos/path_starts.h"

#include <gtest/gtest.h>

#include <utility>

#include "dos/path_resolver.h"
#include "platform/host_traits.h"
#include "testing/bbs_tree.h"
#include "testing/host_only.h"
#include "testing/tree_run.h"

namespace kembrix {

namespace {

using Kind = PathStart::Kind;

// The expected kind and hostDirectory are those under POSIX rules. The test body works out the
// Windows answer from drive and mapped, so a row whose answer differs in some other way belongs in
// HostRuleCase.
struct StartCase {
  // Becomes the test's name through the generator below, so it must be unique in the table and
  // hold only letters, digits and underscores.
  const char* label;
  std::string bbsRoot;  // line 1 of KEMBRIX.CFG
  std::string path;
  Kind kind;
  std::string hostDirectory;  // for a drive directory
  char drive;                 // the drive the path is on, 0 for none
  bool mapped;
};

// Drive C: is mapped by line 3, drive D: by line 4; E: is not mapped.
const DriveMap kDrives = {{'C', DriveLine{"drive_c", 3}}, {'D', DriveLine{"/mnt/cdrom", 4}}};

class PathStartTable : public ::testing::TestWithParam<StartCase> {};

TEST_P(PathStartTable, DecidesWhereThePathStarts) {
  const StartCase& c = GetParam();
  // Each host's rules, on whichever host runs the test.
  for (const auto& [host, rules] :
       {std::pair{"posix", kPosixPathRules}, std::pair{"windows", kWindowsPathRules}}) {
    // Rules are fixed at construction, so each host needs its own PathStarts.
    PathStarts starts(kDrives, c.bbsRoot, rules);
    PathStart start = starts.startOf(parseDosPath(c.path));
    Kind kind = c.kind;
    std::string hostDirectory = c.hostDirectory;
    // The one difference between the hosts in this table. "E:FILES" stays at the current directory
    // under POSIX rules, but under Windows rules it is expected as a host root at "E:/".
    if (rules.driveLetters && c.drive != 0 && !c.mapped) {
      // The host's own drive of that letter, at its root.
      kind = Kind::hostRoot;
      hostDirectory = std::string(1, c.drive) + ":/";
    }
    // Both hosts run within one test, so the message names the host as well as the row; EXPECT
    // lets the second host run after the first has failed.
    EXPECT_EQ(start.kind, kind) << c.label << " on " << host;
    EXPECT_EQ(start.hostDirectory, hostDirectory) << c.label << " on " << host;
    EXPECT_EQ(start.drive.drive, c.drive) << c.label << " on " << host;
    EXPECT_EQ(start.drive.mapped, c.mapped) << c.label << " on " << host;
    if (c.mapped) {
      // The line numbers come from kDrives, where C and D are the only mapped drives; mapping a
      // third one in a row needs more than this choice.
      EXPECT_EQ(start.drive.line, c.drive == 'C' ? 3 : 4) << c.label << " on " << host;
    }
  }
}

// The drive expected is the one the path ends up on, not just the one it spells: "\BBS\FILES" with
// the root "E:\BBS" takes E from the root, finds no line for it, and starts at "" on POSIX and at
// "E:/" on Windows.
INSTANTIATE_TEST_SUITE_P(
    Rules, PathStartTable,
    ::testing::Values(
        StartCase{"mappedDrive", "C:\\BBS", "C:\\BBS\\FILES", Kind::driveDirectory, "drive_c", 'C',
                  true},
        StartCase{"mappedDriveLowerCase", "C:\\BBS", "d:\\GAMES", Kind::driveDirectory,
                  "/mnt/cdrom", 'D', true},
        StartCase{"mappedDriveWithoutSeparator", "C:\\BBS", "D:GAMES", Kind::driveDirectory,
                  "/mnt/cdrom", 'D', true},
        StartCase{"unmappedDriveStartsAtTheRoot", "C:\\BBS", "E:\\BBS\\FILES", Kind::hostRoot, "",
                  'E', false},
        StartCase{"unmappedDriveWithoutSeparatorStaysRelative", "C:\\BBS", "E:FILES",
                  Kind::currentDirectory, "", 'E', false},
        StartCase{"separatorFollowsTheRootsMappedDrive", "C:\\BBS", "\\BBS\\FILES",
                  Kind::driveDirectory, "drive_c", 'C', true},
        StartCase{"separatorFollowsTheRootsUnmappedDrive", "E:\\BBS", "\\BBS\\FILES",
                  Kind::hostRoot, "", 'E', false},
        StartCase{"separatorWithoutDriveOnTheRoot", "/srv/bbs", "\\BBS\\FILES", Kind::hostRoot, "",
                  0, false},
        StartCase{"relativeRootGivesNoDrive", "BBS", "/BBS/FILES", Kind::hostRoot, "", 0, false},
        StartCase{"relativePath", "C:\\BBS", "FILES\\NEW", Kind::currentDirectory, "", 0, false},
        StartCase{"relativePathWithRelativeRoot", "BBS", "FILES\\NEW", Kind::currentDirectory, "",
                  0, false}),
    [](const auto& param) { return std::string(param.param.label); });

TEST(PathStarts, WithoutDriveLinesEveryPathStartsAsBefore) {
  PathStarts none;
  EXPECT_EQ(none.startOf(parseDosPath("C:\\BBS")).kind, Kind::hostRoot);
  EXPECT_EQ(none.startOf(parseDosPath("\\BBS")).kind, Kind::hostRoot);
  EXPECT_EQ(none.startOf(parseDosPath("C:BBS")).kind, Kind::currentDirectory);
  EXPECT_EQ(none.startOf(parseDosPath("BBS")).kind, Kind::currentDirectory);
  // Here there is a current drive, C, but no line maps it, so the separator still leads to the
  // host root.
  PathStarts rootOnC(DriveMap{}, "C:\\BBS");
  EXPECT_EQ(rootOnC.startOf(parseDosPath("\\BBS")).kind, Kind::hostRoot);
}

// Where a path starts on a host with drive letters and network shares, and
// on one without: the same paths, each host's rules, on any host.
struct HostRuleCase {
  const char* label;
  HostPathRules rules;
  std::string bbsRoot;
  std::string path;
  Kind kind;
  std::string hostDirectory;
  // Is 2 only when the path itself names the share. With the root on a share, "\FILES\GAMES"
  // starts at that share but takes 0, since both of its components are still to be walked.
  std::size_t componentsTaken;
  bool hostDrive;
};

class HostRuleTable : public ::testing::TestWithParam<HostRuleCase> {};

TEST_P(HostRuleTable, DecidesWhereThePathStarts) {
  const HostRuleCase& c = GetParam();
  PathStarts starts(kDrives, c.bbsRoot, c.rules);
  PathStart start = starts.startOf(parseDosPath(c.path));
  EXPECT_EQ(start.kind, c.kind) << c.label;
  EXPECT_EQ(start.hostDirectory, c.hostDirectory) << c.label;
  EXPECT_EQ(start.componentsTaken, c.componentsTaken) << c.label;
  EXPECT_EQ(start.drive.hostDrive, c.hostDrive) << c.label;
}

// A server alone has one component, too few for a share, so "\\BBSSRV" counts as a path from a
// separator and follows the root's drive C to drive_c. Under POSIX rules "\\BBSSRV\SHARE\BBS"
// takes no components: the server and share stay ordinary names below the host root.
INSTANTIATE_TEST_SUITE_P(
    Rules, HostRuleTable,
    ::testing::Values(
        HostRuleCase{"shareOnWindows", kWindowsPathRules, "C:\\BBS", "\\\\BBSSRV\\SHARE\\BBS",
                     Kind::hostRoot, "\\\\BBSSRV\\SHARE", 2, false},
        HostRuleCase{"shareWithSlashes", kWindowsPathRules, "C:\\BBS", "//BBSSRV/SHARE/BBS",
                     Kind::hostRoot, "\\\\BBSSRV\\SHARE", 2, false},
        HostRuleCase{"rootOnAShareIsTheCurrentDrive", kWindowsPathRules, "\\\\BBSSRV\\SHARE\\BBS",
                     "\\FILES\\GAMES", Kind::hostRoot, "\\\\BBSSRV\\SHARE", 0, false},
        HostRuleCase{"aDriveOnARootOnAShare", kWindowsPathRules, "\\\\BBSSRV\\SHARE\\BBS",
                     "E:\\FILES", Kind::hostRoot, "E:/", 0, true},
        HostRuleCase{"aServerAloneIsNoShare", kWindowsPathRules, "C:\\BBS", "\\\\BBSSRV",
                     Kind::driveDirectory, "drive_c", 0, false},
        HostRuleCase{"unmappedDriveOnWindows", kWindowsPathRules, "C:\\BBS", "E:\\BBS",
                     Kind::hostRoot, "E:/", 0, true},
        HostRuleCase{"noShareOnPosix", kPosixPathRules, "E:\\BBS", "\\\\BBSSRV\\SHARE\\BBS",
                     Kind::hostRoot, "", 0, false},
        HostRuleCase{"noShareRootOnPosix", kPosixPathRules, "\\\\BBSSRV\\SHARE\\BBS", "\\FILES",
                     Kind::hostRoot, "", 0, false},
        HostRuleCase{"unmappedDriveOnPosix", kPosixPathRules, "C:\\BBS", "E:\\BBS", Kind::hostRoot,
                     "", 0, false}),
    [](const auto& param) { return std::string(param.param.label); });

// A share names no file of its own.
TEST(PathStarts, AShareAloneNamesNoFile) {
  BbsTree tree;
  TreeFileSystem fs(tree);
  PathStarts starts(DriveMap{}, "C:\\BBS", kWindowsPathRules);
  try {
    // The start takes both components, so none is left to be the file's name, and the look-up must
    // throw.
    lookUpFile(fs, starts, "\\\\BBSSRV\\SHARE", Location::listingLookup);
    FAIL() << "no failure";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.errorNumber(), 64);
  }
}

// The mapped directory is a host path as written: relative from the current
// directory, matched exactly; the components below it are matched as DOS does.
TEST(PathStarts, MappedDirectoryIsUsedAsWrittenAndTheRestMatchedAsDos) {
  // The two trees differ only in case. Where names ignore case, the second write would replace the
  // first file and the sizes could not tell them apart.
  KEMBRIX_NEEDS_CASE_SENSITIVE_NAMES();
  BbsTree tree;
  // Five bytes here against one in the other tree, so a size of 5 proves which file was found.
  tree.writeFile("emu/Drive_C/Bbs/Files/tetris.zip", "12345");
  tree.writeFile("emu/drive_c/BBS/FILES/TETRIS.ZIP", "1");  // a second tree, in another case
  TreeFileSystem fs(tree);
  PathStarts starts(DriveMap{{'C', DriveLine{"emu/Drive_C", 3}}}, "C:\\BBS");
  FileLookup lookup = lookUpFile(fs, starts, "c:\\bbs\\files\\Tetris.Zip", Location::listingLookup);
  // ASSERT, not EXPECT, because the next line dereferences the entry.
  ASSERT_TRUE(lookup.entry);
  EXPECT_EQ(lookup.entry->info.size, 5u);
  // The drive's directory appears as its line spells it, and the names below it as they stand on
  // the host, not as the path typed them.
  EXPECT_EQ(lookup.subject.hostPath, "emu/Drive_C/Bbs/Files/tetris.zip");
  // Without a drive the path follows the root's drive C, and so reaches the same file.
  EXPECT_EQ(
      lookUpFile(fs, starts, "\\BBS\\FILES\\TETRIS.ZIP", Location::listingLookup).entry->info.size,
      5u);

  // "emu/DRIVE_C" is not matched without regard to case: the line names no directory.
  PathStarts wrongCase(DriveMap{{'C', DriveLine{"emu/DRIVE_C", 5}}}, "C:\\BBS");
  try {
    lookUpFile(fs, wrongCase, "C:\\BBS\\FILES\\TETRIS.ZIP", Location::listingLookup);
    FAIL() << "no failure";
  } catch (const RunFailure& failure) {
    EXPECT_EQ(failure.errorNumber(), 76);
    // Tells a missing mapped directory from a missing component below it; the host path then stops
    // at the directory itself.
    EXPECT_TRUE(failure.subject().atDriveDirectory);
    EXPECT_EQ(failure.subject().hostPath, "emu/DRIVE_C");
    EXPECT_EQ(failure.subject().start.line, 5);
    EXPECT_EQ(failure.subject().dosPath, "C:\\BBS\\FILES\\TETRIS.ZIP");
  }
}

}  // namespace

}  // namespace kembrix
