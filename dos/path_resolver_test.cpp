#include "dos/path_resolver.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "testing/bbs_tree.h"
#include "testing/failure_number.h"
#include "testing/fault_injecting_file_system.h"
#include "testing/host_only.h"
#include "testing/tree_run.h"

namespace kembrix {

namespace {

constexpr Location kHere = Location::listingLookup;

class PathResolver : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.writeFile("BBS/Files/Games/tetris.zip", "12345");
    tree.writeFile("BBS/Files/Games/TETRIS.ZIP.bak", "x");
    tree.writeFile("BBS/Files/Games/Chess.Zip", "1234567");
    tree.writeFile("BBS/Files/Games/chess.zip", "12");
    tree.writeFile(
        "BBS/Files/Games/\xC3\x84"
        "BER.TXT",
        "abc");
    tree.writeFile("BBS/plain", "not a directory");
  }
  std::optional<std::uint64_t> sizeOf(const std::string& dosPath) {
    FileLookup lookup = lookUpFile(fs, PathStarts{}, dosPath, kHere);
    if (!lookup.entry) return std::nullopt;
    return lookup.entry->info.size;
  }
  BbsTree tree;
  TreeFileSystem fs{tree};
};

TEST_F(PathResolver, MatchesComponentsWithoutRegardToCase) {
  EXPECT_EQ(sizeOf("BBS\\FILES\\GAMES\\TETRIS.ZIP"), 5u);
  EXPECT_EQ(sizeOf("bbs/files/games/Tetris.Zip"), 5u);
  EXPECT_EQ(sizeOf("BBS  \\FILES \\GAMES\\TETRIS.ZIP  "), 5u);  // trailing blanks
  EXPECT_EQ(sizeOf("BBS\\\\FILES\\.\\GAMES\\..\\GAMES\\TETRIS.ZIP"), 5u);
  EXPECT_EQ(sizeOf("BBS\\FILES\\GAMES\\NOPE.ZIP"), std::nullopt);
}

TEST_F(PathResolver, ExactNameWinsThenFirstInByteOrder) {
  KEMBRIX_NEEDS_CASE_SENSITIVE_NAMES();
  EXPECT_EQ(sizeOf("BBS\\Files\\Games\\chess.zip"), 2u);
  EXPECT_EQ(sizeOf("BBS\\Files\\Games\\Chess.Zip"), 7u);
  EXPECT_EQ(sizeOf("BBS\\Files\\Games\\CHESS.ZIP"), 7u);  // "Chess.Zip" < "chess.zip"
}

TEST_F(PathResolver, OnceTheIndexIsReadExactNamesStillWin) {
  KEMBRIX_NEEDS_CASE_SENSITIVE_NAMES();
  DosPath path = parseDosPath("BBS\\Files\\Games");
  HostDirectory dir = openDirectories(fs, PathStarts{}, path, path.components.size(), kHere);
  ASSERT_FALSE(dir.find("NOPE.ZIP", kHere));  // reads the index
  auto sizeIn = [&](const std::string& name) { return dir.find(name, kHere)->info.size; };
  EXPECT_EQ(sizeIn("chess.zip"), 2u);
  EXPECT_EQ(sizeIn("Chess.Zip"), 7u);
  EXPECT_EQ(sizeIn("CHESS.ZIP"), 7u);
  EXPECT_EQ(sizeIn("Tetris.zip"), 5u);
  EXPECT_EQ(sizeIn("\x8E"
                   "ber.TXT"),
            3u);
}

TEST_F(PathResolver, Cp437NameFindsItsUtf8Form) {
  EXPECT_EQ(sizeOf("BBS\\Files\\Games\\\x8E"
                   "BER.TXT"),
            3u);
  EXPECT_EQ(sizeOf("BBS\\Files\\Games\\\x8E"
                   "ber.txt"),
            3u);
}

// Letters above 127 are not folded, on any host: a host that folds them
// itself (Windows) gives the answer of one that keeps names as they are.
TEST_F(PathResolver, LettersAbove127KeepTheirCase) {
  tree.writeFile("BBS/L\xC3\x84NDER/L\xC3\x84ND.MOD", "1234");  // capital a-umlauts, UTF-8
  struct Case {
    const char* dosPath;  // code page 437: 0x84 is a small a-umlaut, 0x8E its capital
    std::optional<std::uint64_t> size;
  };
  for (const Case& c :
       {Case{"BBS\\L\x8ENDER\\L\x8END.MOD", 4u}, Case{"BBS\\l\x8Ender\\l\x8End.mod", 4u},
        Case{"BBS\\L\x8ENDER\\l\x84nd.mod", std::nullopt},
        Case{"BBS\\L\x8ENDER\\L\x84ND.MOD", std::nullopt}}) {
    EXPECT_EQ(sizeOf(c.dosPath), c.size) << c.dosPath;
  }
  EXPECT_EQ(failureNumber([&] { sizeOf("BBS\\l\x84nder\\L\x8END.MOD"); }), 76);
}

TEST_F(PathResolver, TellsAMissingDirectoryFromABadName) {
  EXPECT_EQ(failureNumber([&] { sizeOf("BBS\\NOPE\\X.ZIP"); }), 76);
  EXPECT_EQ(failureNumber([&] { sizeOf("BBS\\plain\\X.ZIP"); }), 76);
  EXPECT_EQ(failureNumber([&] { sizeOf(""); }), 64);
  EXPECT_EQ(failureNumber([&] { sizeOf("BBS\\"); }), 64);
  EXPECT_EQ(failureNumber([&] { sizeOf("BBS\\*.ZIP"); }), 64);
  EXPECT_EQ(failureNumber([&] { sizeOf("B?S\\X.ZIP"); }), 64);
  EXPECT_EQ(failureNumber([&] { sizeOf("BBS\\" + std::string(300, 'N')); }), 64);
}

TEST_F(PathResolver, DriveLetterAndRootReachTheHostRoot) {
  std::string hostPath = tree.path("BBS/Files/Games/tetris.zip").string();
  EXPECT_EQ(sizeOf("C:" + hostPath), 5u);
  EXPECT_EQ(sizeOf(hostPath), 5u);
}

TEST_F(PathResolver, ReadsADirectoryAtMostOncePerHostDirectory) {
  struct CountingFs : ForwardingFileSystem {
    using ForwardingFileSystem::ForwardingFileSystem;
    HostResult<std::vector<std::string>> readDirectory(int dir) override {
      ++reads;
      return ForwardingFileSystem::readDirectory(dir);
    }
    HostResult<FileInfo> statAt(int dir, const std::string& name) override {
      ++stats;
      return ForwardingFileSystem::statAt(dir, name);
    }
    int reads = 0;
    int stats = 0;
  } counting(fs);
  DosPath path = parseDosPath("BBS\\Files\\Games");
  HostDirectory dir = openDirectories(counting, PathStarts{}, path, path.components.size(), kHere);
  ASSERT_TRUE(dir.find("tetris.zip", kHere));
  EXPECT_EQ(counting.reads, 0);
  EXPECT_EQ(counting.stats, 1);  // an exact name costs one stat, no directory read
  ASSERT_TRUE(dir.find("TETRIS.ZIP", kHere));
  ASSERT_TRUE(dir.find("CHESS.ZIP", kHere));
  EXPECT_FALSE(dir.find("MISSING.ZIP", kHere));
  EXPECT_EQ(counting.reads, 1);
}

// A directory that shares the run's indexes claims one only when a search
// without regard to case needs it: exact names, the common case, take no
// run-wide lock. The claim is let go with the directory, and two
// directories of one path share one index.
TEST_F(PathResolver, ASharedIndexIsClaimedOnlyWhenASearchNeedsIt) {
  SharedIndexes indexes;
  DosPath path = parseDosPath("BBS\\Files\\Games");
  {
    HostDirectory first = openDirectories(fs, PathStarts{}, path, path.components.size(), kHere);
    HostDirectory second = openDirectories(fs, PathStarts{}, path, path.components.size(), kHere);
    first.shareIndexes(indexes);
    second.shareIndexes(indexes);
    // A name with one spelling on disk, so every host holds one file of it;
    // another spelling is found through the index, on every host.
    ASSERT_TRUE(first.find("tetris.zip", kHere));
    ASSERT_TRUE(second.find("tetris.zip", kHere));
    EXPECT_EQ(indexes.alive(), 0u);
    for (HostDirectory* dir : {&first, &second}) {
      std::optional<HostDirectory::Entry> found = dir->find("Tetris.ZIP", kHere);
      ASSERT_TRUE(found);
      EXPECT_EQ(found->hostName, "tetris.zip");
    }
    EXPECT_EQ(indexes.alive(), 1u);
    EXPECT_EQ(indexes.built(), 1u);
  }
  EXPECT_EQ(indexes.alive(), 1u);  // the one kept after its last holder
}

// A directory read that fails ends that look-up, but the index is not taken
// as read: the next look-up reads again and finds the name, and the
// emptiness asked after misses comes from the same index.
TEST_F(PathResolver, AFailedDirectoryReadIsTriedAgainNotTakenAsEmpty) {
  struct FailingOnceFs : ForwardingFileSystem {
    using ForwardingFileSystem::ForwardingFileSystem;
    HostResult<std::vector<std::string>> readDirectory(int dir) override {
      if (reads++ == 0) return HostResult<std::vector<std::string>>::failure(HostError::ioError);
      return ForwardingFileSystem::readDirectory(dir);
    }
    int reads = 0;
  } failingOnce(fs);
  DosPath path = parseDosPath("BBS\\Files\\Games");
  HostDirectory dir =
      openDirectories(failingOnce, PathStarts{}, path, path.components.size(), kHere);
  EXPECT_EQ(failureNumber([&] { dir.find("TETRIS.ZIP", kHere); }), 72);
  std::optional<HostDirectory::Entry> found = dir.find("TETRIS.ZIP", kHere);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->hostName, "tetris.zip");
  EXPECT_FALSE(dir.holdsNoNames(kHere));
  EXPECT_EQ(failingOnce.reads, 2);
}

TEST_F(PathResolver, AnEmptyDirectoryHoldsNoNames) {
  tree.makeDirectory("BBS/Empty");
  for (const char* name : {"BBS\\Empty", "BBS\\Files\\Games"}) {
    DosPath path = parseDosPath(name);
    HostDirectory dir = openDirectories(fs, PathStarts{}, path, path.components.size(), kHere);
    EXPECT_FALSE(dir.find("MISSING.ZIP", kHere)) << name;
    EXPECT_EQ(dir.holdsNoNames(kHere), std::string(name) == "BBS\\Empty") << name;
  }
}

TEST_F(PathResolver, ANameThatVanishesBeforeItOpensIsMissing) {
  struct VanishingFs : ForwardingFileSystem {
    using ForwardingFileSystem::ForwardingFileSystem;
    HostResult<OpenedDescriptor> openForReading(int, const std::string&) override {
      return HostResult<OpenedDescriptor>::failure(HostError::notFound);
    }
  } vanishing(fs);
  EXPECT_FALSE(openExistingForReading(vanishing, PathStarts{}, "BBS\\FILES\\GAMES\\TETRIS.ZIP",
                                      kHere, kHere));
}

TEST_F(PathResolver, OpensOnlyExistingRegularFiles) {
  EXPECT_FALSE(openExistingForReading(fs, PathStarts{}, "BBS\\NONE.TXT", kHere, kHere));
  EXPECT_EQ(
      failureNumber([&] { openExistingForReading(fs, PathStarts{}, "BBS\\FILES", kHere, kHere); }),
      75);
  tree.writeFile("BBS/empty", "");
  EXPECT_FALSE(openExistingForReading(fs, PathStarts{}, "BBS\\EMPTY", kHere, kHere));
}

// Counts the directories a walk opens.
struct DirectoryOpenCounting : ForwardingFileSystem {
  using ForwardingFileSystem::ForwardingFileSystem;
  HostResult<int> openDirectory(int dir, const std::string& name) override {
    ++opens;
    return ForwardingFileSystem::openDirectory(dir, name);
  }
  int opens = 0;
};

// A walk from the run's held directories reaches what a walk from the
// start reaches and fails as it fails, and opens only what no walk has
// opened before: the directories on the way once per run, a last directory
// at its first two walks (the second holds it), and each area's own one at
// its walk alone.
TEST_F(PathResolver, WalksFromHeldDirectoriesOpenWhatIsNotHeldYet) {
  tree.writeFile("BBS/Files/Other/x.zip", "1");
  struct Case {
    const char* path;
    int opens;         // directories the walk opens
    std::size_t held;  // directories held after it
    int failure;       // 0: reaches the directory
  };
  // Directories are held by the path's spelling, as the database gives it.
  const Case cases[] = {
      {"BBS\\Files\\Games", 3, 3, 0},  // the start, BBS and Files held, not Games
      {"BBS\\Files\\Games", 1, 4, 0},  // walked again: Games held too
      {"BBS\\Files\\Games", 0, 4, 0},
      {"BBS\\Files\\Other", 1, 4, 0},   // another area's own directory
      {"BBS\\Files\\Nope", 1, 4, 76},   // the exact name, then Files's names read
      {"BBS\\Files\\Nope", 0, 4, 76},   // a failure is never held
      {"BBS\\Plain\\Games", 2, 4, 76},  // "Plain", then "plain": not a directory
  };
  DirectoryOpenCounting counting(fs);
  HeldDirectories held(counting);
  for (const Case& c : cases) {
    DosPath path = parseDosPath(c.path);
    const int before = counting.opens;
    auto walk = [&](FileSystem& through, HeldDirectories* from) {
      return openDirectories(through, PathStarts{}, path, path.components.size(), kHere,
                             LinksOnTheWay::followed, from);
    };
    if (c.failure != 0) {
      EXPECT_EQ(failureNumber([&] { walk(counting, &held); }), c.failure) << c.path;
      EXPECT_EQ(failureNumber([&] { walk(fs, nullptr); }), c.failure) << c.path;
    } else {
      HostDirectory dir = walk(counting, &held);
      EXPECT_EQ(dir.hostPath(), walk(fs, nullptr).hostPath()) << c.path;
      std::optional<HostDirectory::Entry> found = dir.find("TETRIS.ZIP", kHere);
      EXPECT_EQ(found.has_value(), path.components.back() == "Games") << c.path;
    }
    EXPECT_EQ(counting.opens - before, c.opens) << c.path;
    EXPECT_EQ(held.count(), c.held) << c.path;
  }
}

// However many directories walks reach twice, the run holds a bounded few;
// the walks beyond them open their directories as without held ones.
TEST_F(PathResolver, HeldDirectoriesStayFewWhateverTheWalks) {
  constexpr int kDirectories = 50;
  for (int i = 0; i < kDirectories; ++i) tree.makeDirectory("BBS/Files/D" + std::to_string(i));
  DirectoryOpenCounting counting(fs);
  HeldDirectories held(counting);
  for (int pass = 0; pass < 3; ++pass) {
    for (int i = 0; i < kDirectories; ++i) {
      DosPath path = parseDosPath("BBS\\Files\\D" + std::to_string(i));
      HostDirectory dir = openDirectories(counting, PathStarts{}, path, path.components.size(),
                                          kHere, LinksOnTheWay::followed, &held);
      EXPECT_FALSE(dir.find("NONE.ZIP", kHere)) << i;
    }
  }
  EXPECT_LE(held.count(), 32u);
  EXPECT_GT(held.count(), 3u);
  // Every directory opened at its first two walks, and the ones not held
  // at their third too.
  const int unheld = kDirectories - static_cast<int>(held.count() - 3);
  EXPECT_EQ(counting.opens, 2 + 2 * kDirectories + unheld);
}

}  // namespace

}  // namespace kembrix
