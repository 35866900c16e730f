/*
 * Checks ReplacingFile against a real temporary tree by looking at what the names in directory D
 * hold before, during and after a replacement: bytes, owner, mode and number of entries. A test
 * calls begin(), writes through the new file's descriptor, then either commits or lets the object
 * go out of scope, and refusals are compared by error number. Two forwarding file systems stage
 * what one process cannot easily bring about: a take-over between creating and locking the new
 * file, and a left-over file that may not be opened.
 */
#include "dos/replacing_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "testing/bbs_tree.h"
#include "testing/failure_number.h"
#include "testing/tree_run.h"

namespace kembrix {

namespace {

namespace fs = std::filesystem;

// The tests compare error numbers and reasons, not locations, so one set serves them all.
constexpr ReplaceLocations kHere{Location::displayCreate, Location::displayLock,
                                 Location::displayOwnership, Location::displaySync,
                                 Location::displayReplace};

// A failed ASSERT in a helper returns from the helper only; the calling test is marked as failed
// but runs on.
void writeAll(FileSystem& fs, const ReplacingFile& file, const std::string& bytes) {
  ASSERT_EQ(fs.write(file.fd(), bytes).value, bytes.size());
}

class Replacing : public ::testing::Test {
 protected:
  void SetUp() override { tree.makeDirectory("D"); }
  // lstat reports a symbolic link itself, not its target. When it fails, the test is marked as
  // failed and the zeroed struct is returned.
  struct stat statOf(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::lstat(tree.path(name).c_str(), &st), 0) << name;
    return st;
  }
  // The iterator skips "." and ".." but not other names that begin with a dot, so a new file left
  // behind would be counted.
  std::size_t namesInD() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(tree.path("D")), {}));
  }
  BbsTree tree;
  // Declared after the tree it is built on, so it is also destroyed before it.
  TreeFileSystem host{tree};
};

TEST_F(Replacing, TheNameHoldsTheOldBytesUntilCommitThenTheNewWithTheOldOwnerAndMode) {
  tree.writeFile("D/LIST.BBS", "yesterday");
  ASSERT_EQ(::chmod(tree.path("D/LIST.BBS").c_str(), 0640), 0);
  // Giving a file to another user takes root, so the owner and group are checked only in a run as
  // root.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(tree.path("D/LIST.BBS").c_str(), 1234, 5678), 0);
  }
  {
    // The name is typed in lower case while the file on disk is in upper case, so the lookup has
    // to match without regard to case.
    ReplacingFile file = ReplacingFile::begin(host, PathStarts{}, "d\\list.bbs", kHere);
    writeAll(host, file, "today");
    EXPECT_EQ(tree.read("D/LIST.BBS"), "yesterday");
    // Until the commit the new file is open to its owner only, although the old file's mode is
    // 0640.
    EXPECT_EQ(statOf("D/.list.bbs.kembrix-new").st_mode & 07777, 0600u);
    EXPECT_TRUE(file.commit().ok());
  }
  // The old name and its case are kept; nothing else is left.
  EXPECT_EQ(tree.read("D/LIST.BBS"), "today");
  // Counted after the block has destroyed the object: the destructor must neither remove the
  // committed file nor leave the temporary name.
  EXPECT_EQ(namesInD(), 1u);
  const struct stat st = statOf("D/LIST.BBS");
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 5678u);
  }
}

TEST_F(Replacing, ANewFileGetsTheModeThatCreatingItWouldGive) {
  // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
  // mode expected below is 0666 & ~022 = 0644.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  {
    ReplacingFile file = ReplacingFile::begin(host, PathStarts{}, "D\\NEW.BBS", kHere);
    writeAll(host, file, "new");
    EXPECT_TRUE(file.commit().ok());
  }
  EXPECT_EQ(statOf("D/NEW.BBS").st_mode & 07777, 0666u & ~mask);
  EXPECT_EQ(tree.read("D/NEW.BBS"), "new");
}

// Each block ends without a commit, so the destructor has to clean up, once with an old file at
// the name and once with none.
TEST_F(Replacing, WithoutACommitTheOldFileStaysAndNoFileAppears) {
  tree.writeFile("D/OLD.BBS", "yesterday");
  {
    ReplacingFile file = ReplacingFile::begin(host, PathStarts{}, "D\\OLD.BBS", kHere);
    writeAll(host, file, "half a list");
  }
  {
    ReplacingFile file = ReplacingFile::begin(host, PathStarts{}, "D\\NONE.BBS", kHere);
    writeAll(host, file, "half a list");
  }
  EXPECT_EQ(tree.read("D/OLD.BBS"), "yesterday");
  EXPECT_FALSE(tree.exists("D/NONE.BBS"));
  // The one entry is OLD.BBS; both temporary files are gone.
  EXPECT_EQ(namesInD(), 1u);
}

TEST_F(Replacing, AHardLinkToTheOldFileKeepsItsBytes) {
  tree.writeFile("D/LIST.BBS", "yesterday");
  // Both names now stand for one file, so writing in place would change KEPT too. Only a rename of
  // a separate file over LIST.BBS leaves it alone.
  ASSERT_EQ(::link(tree.path("D/LIST.BBS").c_str(), tree.path("KEPT").c_str()), 0);
  ReplacingFile file = ReplacingFile::begin(host, PathStarts{}, "D\\LIST.BBS", kHere);
  writeAll(host, file, "today");
  EXPECT_TRUE(file.commit().ok());
  EXPECT_EQ(tree.read("D/LIST.BBS"), "today");
  EXPECT_EQ(tree.read("KEPT"), "yesterday");
}

TEST_F(Replacing, ASecondWriterIsRefusedWith70AndChangesNothing) {
  tree.writeFile("D/LIST.BBS", "yesterday");
  ReplacingFile first = ReplacingFile::begin(host, PathStarts{}, "D\\LIST.BBS", kHere);
  writeAll(host, first, "first");
  // The other spelling leads to the same temporary name, so the two writers meet at one lock even
  // though their paths differ in case.
  EXPECT_EQ(failureNumber([&] { ReplacingFile::begin(host, PathStarts{}, "d\\LIST.bbs", kHere); }),
            70);
  // The refused begin() must not have emptied or removed the file that the first writer still has
  // to commit.
  EXPECT_EQ(tree.read("D/.list.bbs.kembrix-new"), "first");
  EXPECT_TRUE(first.commit().ok());
  EXPECT_EQ(tree.read("D/LIST.BBS"), "first");
}

TEST_F(Replacing, ANewFileAKilledRunLeftIsRemovedAndAnythingElseThereRefused) {
  // Nobody holds a lock on this file, which is what marks it as left behind by a killed run.
  tree.writeFile("D/.list.bbs.kembrix-new", "left behind");
  {
    ReplacingFile file = ReplacingFile::begin(host, PathStarts{}, "D\\LIST.BBS", kHere);
    writeAll(host, file, "today");
    EXPECT_TRUE(file.commit().ok());
  }
  EXPECT_EQ(tree.read("D/LIST.BBS"), "today");
  EXPECT_EQ(namesInD(), 1u);

  // A link planted at the new file's name is never followed nor removed.
  tree.writeFile("TARGET", "outside");
  fs::create_symlink(tree.path("TARGET"), tree.path("D/.list.bbs.kembrix-new"));
  EXPECT_EQ(failureNumber([&] { ReplacingFile::begin(host, PathStarts{}, "D\\LIST.BBS", kHere); }),
            75);
  EXPECT_EQ(tree.read("TARGET"), "outside");
  EXPECT_TRUE(fs::is_symlink(tree.path("D/.list.bbs.kembrix-new")));
}

TEST_F(Replacing, RefusalsComeBeforeAnythingIsWritten) {
  tree.writeFile("D/RO.BBS", "read-only");
  ASSERT_EQ(::chmod(tree.path("D/RO.BBS").c_str(), 0444), 0);
  // The target does not exist, so a check that followed the link would take the name for free.
  fs::create_symlink("nowhere", tree.path("D/LINK.BBS"));
  tree.makeDirectory("D/DIR.BBS");
  struct Case {
    const char* path;
    int errorNumber;
  };
  for (const Case& refused : {Case{"D\\LINK.BBS", 75}, Case{"D\\DIR.BBS", 75},
                              Case{"NODIR\\X.BBS", 76}, Case{"D\\*.BBS", 64}}) {
    EXPECT_EQ(failureNumber([&] { ReplacingFile::begin(host, PathStarts{}, refused.path, kHere); }),
              refused.errorNumber)
        << refused.path;
  }
  // The superuser may write a read-only file, as it always could.
  if (::geteuid() != 0) {
    EXPECT_EQ(failureNumber([&] { ReplacingFile::begin(host, PathStarts{}, "D\\RO.BBS", kHere); }),
              75);
  }
  // The three entries are RO.BBS, LINK.BBS and DIR.BBS: no refusal left a temporary file.
  EXPECT_EQ(namesInD(), 3u);
}

// Between creating the new file and locking it, another run may take the
// name for a left-over one: remove it and create its own. The lock then
// holds a file no longer at the name, and creating is tried again. The
// other run's file is left alone when that run holds it (70), and removed as
// a left-over one when nobody does. Four tries in all, and a take-over
// spends two (the create, then the removal), so a second one ends in 70.
class TakenOverBeforeTheLock : public ForwardingFileSystem {
 public:
  TakenOverBeforeTheLock(FileSystem& target, BbsTree& tree, int takeOvers, bool othersLock)
      : ForwardingFileSystem(target), tree_(tree), takeOvers_(takeOvers), othersLock_(othersLock) {}
  // A copy would close the other run's descriptor a second time.
  TakenOverBeforeTheLock(const TakenOverBeforeTheLock&) = delete;
  TakenOverBeforeTheLock& operator=(const TakenOverBeforeTheLock&) = delete;
  ~TakenOverBeforeTheLock() override {
    if (othersFd_ >= 0) ::close(othersFd_);
  }

  // Remembers the descriptor so that lockExclusive() can tell a file just created from a left-over
  // one being tested. A failed create resets it to -1, because the system may hand the same number
  // out again for the left-over file.
  HostResult<OpenedDescriptor> createExclusive(int dir, const std::string& name) override {
    HostResult<OpenedDescriptor> created = ForwardingFileSystem::createExclusive(dir, name);
    justCreated_ = created.ok() ? created.value.fd : -1;
    return created;
  }

  HostStatus lockExclusive(int fd) override {
    if (fd == justCreated_ && takenOver_ < takeOvers_) {
      ++takenOver_;
      const std::string name = tree_.path("D/.list.bbs.kembrix-new");
      // Removing the name does not touch the open descriptor: the lock below is still granted, but
      // on a file that no longer has a name.
      fs::remove(name);
      tree_.writeFile("D/.list.bbs.kembrix-new", "the other run's");
      if (othersLock_) {
        // A flock lock belongs to the open file, not to the process, so this separate open can
        // play the other run from within the same process.
        othersFd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(::flock(othersFd_, LOCK_EX | LOCK_NB), 0);
      }
    }
    return ForwardingFileSystem::lockExclusive(fd);
  }

  int takenOver() const { return takenOver_; }

 private:
  BbsTree& tree_;
  int takeOvers_;
  bool othersLock_;
  int takenOver_ = 0;
  int justCreated_ = -1;
  int othersFd_ = -1;
};

TEST_F(Replacing, ANewFileTakenOverBeforeItsLockIsCreatedAgain) {
  struct Case {
    const char* label;
    int takeOvers;
    bool othersLock;
    int errorNumber;  // 0: replaced
    const char* leftAtNewName;
  };
  // In the first case try 1 loses its file before the lock, try 2 removes the stranger's unlocked
  // file and try 3 succeeds. In the second case tries 3 and 4 are lost the same way, and none is
  // left.
  for (const Case& c : {
           Case{"taken once by a run that died", 1, false, 0, nullptr},
           Case{"taken twice: the tries are used up", 2, false, 70, nullptr},
           Case{"taken by a run at work", 1, true, 70, "the other run's"},
       }) {
    tree.writeFile("D/LIST.BBS", "yesterday");
    // Declared before the ReplacingFile, which keeps a pointer to it. It is rebuilt for each case,
    // so its destructor also lets go of the other run's lock.
    TakenOverBeforeTheLock racing(host, tree, c.takeOvers, c.othersLock);
    if (c.errorNumber == 0) {
      ReplacingFile file = ReplacingFile::begin(racing, PathStarts{}, "D\\LIST.BBS", kHere);
      writeAll(racing, file, "today");
      EXPECT_TRUE(file.commit().ok()) << c.label;
      EXPECT_EQ(tree.read("D/LIST.BBS"), "today") << c.label;
    } else {
      EXPECT_EQ(
          failureNumber([&] { ReplacingFile::begin(racing, PathStarts{}, "D\\LIST.BBS", kHere); }),
          c.errorNumber)
          << c.label;
      EXPECT_EQ(tree.read("D/LIST.BBS"), "yesterday") << c.label;
    }
    // Shows that the race was really staged; otherwise a case could pass without any take-over.
    EXPECT_EQ(racing.takenOver(), c.takeOvers) << c.label;
    if (c.leftAtNewName != nullptr) {
      EXPECT_EQ(tree.read("D/.list.bbs.kembrix-new"), c.leftAtNewName) << c.label;
      // Clears the other run's file, so that the count below and the next case see LIST.BBS alone.
      fs::remove(tree.path("D/.list.bbs.kembrix-new"));
    }
    EXPECT_EQ(namesInD(), 1u) << c.label;
  }
}

// A left-over this run may not open (another user's 0600 file): who holds
// it is the host's lock list's word, never a guess.
TEST_F(Replacing, AnUnreadableLeftOverIsJudgedByWhoHoldsIt) {
  // Refuses the open in code instead of by file mode, since mode bits would not stop a test run by
  // root. The lock holders are whatever the case supplies.
  struct Unreadable : ForwardingFileSystem {
    Unreadable(FileSystem& target, LockHolders given)
        : ForwardingFileSystem(target), holders(given) {}
    HostResult<OpenedDescriptor> openForReading(int dir, const std::string& name) override {
      if (name == ".list.bbs.kembrix-new") {
        return HostResult<OpenedDescriptor>::failure(HostError::accessDenied);
      }
      return ForwardingFileSystem::openForReading(dir, name);
    }
    HostResult<LockHolders> lockHoldersOf(const FileInfo&) override {
      return HostResult<LockHolders>::success(holders);
    }
    LockHolders holders;
  };
  struct Case {
    const char* label;
    LockHolders holders;
    int errorNumber;  // 0: removed, and the new file made
    const char* reason;
  };
  // The reasons are fragments searched for within the whole message, which is why some begin with
  // a comma or a space.
  const Case cases[] = {
      {"nobody holds it", {.known = true}, 0, ""},
      {"a run holds it",
       {.known = true, .exclusive = true, .processId = 4242},
       error_number::kPermissionDenied,
       "is the new file of another run at work (process 4242)"},
      {"a reader holds it",
       {.known = true, .shared = true, .processId = 77},
       error_number::kPathFileAccess,
       ", held under a shared lock (process 77), not a run's"},
      {"the host keeps no lock list",
       {},
       error_number::kPathFileAccess,
       " that this run may not read, to see whether a run holds it, not a run's"},
  };
  for (const Case& c : cases) {
    tree.writeFile("D/.list.bbs.kembrix-new", "half a list");
    Unreadable unreadable(host, c.holders);
    try {
      ReplacingFile file = ReplacingFile::begin(unreadable, PathStarts{}, "D\\LIST.BBS", kHere);
      // Reached only when begin() did not throw, so a case that expects a refusal fails here.
      EXPECT_EQ(c.errorNumber, 0) << c.label;
      EXPECT_TRUE(file.commit().ok()) << c.label;
      EXPECT_EQ(namesInD(), 1u) << c.label;
    } catch (const RunFailure& failure) {
      EXPECT_EQ(failure.errorNumber(), c.errorNumber) << c.label;
      EXPECT_NE(failure.subject().reason.find(c.reason), std::string::npos)
          << c.label << ": " << failure.subject().reason;
      // A refusal must leave the file at the temporary name with its bytes.
      EXPECT_EQ(tree.read("D/.list.bbs.kembrix-new"), "half a list") << c.label;
    }
    // Only one of the two names exists after a case, depending on how it ended; with an error
    // code, remove reports trouble without throwing.
    std::error_code ignored;
    fs::remove(tree.path("D/.list.bbs.kembrix-new"), ignored);
    fs::remove(tree.path("D/LIST.BBS"), ignored);
  }
}

}  // namespace

}  // namespace kembrix
