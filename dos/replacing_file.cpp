#include "dos/replacing_file.h"

#include "dos/ascii.h"

namespace kembrix {

namespace {

// A refusal of what stands at the name: "access denied".
[[noreturn]] void failNotRegular(Location location, const FailureSubject& subject) {
  FailureSubject about = subject;
  about.reason = "is not a regular file";
  about.reasonIsPredicate = true;
  throw RunFailure(error_number::kPathFileAccess, location, std::move(about));
}

// Runs that find a new file left behind try again this often before they
// give up: each try means another run took the name in between.
constexpr int kCreateTries = 4;

}  // namespace

std::string ReplacingFile::temporaryNameFor(std::string_view dosName) {
  // Hidden, and the same for every spelling of the name, so two runs for one
  // file always meet at one new file.
  // Appended, not `"." + ...`: GCC 12 at -O3 sees a false overlap there.
  std::string name = ".";
  name += foldAsciiCase(withoutTrailingBlanks(dosName));
  name += ".kembrix-new";
  return name;
}

ReplacingFile::ReplacingFile(FileSystem& fs, FileLookup lookup, const ReplaceLocations& locations,
                             const HostPathRules& rules)
    : fs_(&fs),
      directory_(std::move(lookup.directory)),
      targetName_(lookup.entry ? lookup.entry->hostName : lookup.dosName),
      newName_(temporaryNameFor(lookup.dosName)),
      subject_(std::move(lookup.subject)),
      locations_(locations),
      rules_(rules) {
  if (lookup.entry) oldFile_ = lookup.entry->info;
}

ReplacingFile ReplacingFile::begin(FileSystem& fs, const PathStarts& starts,
                                   std::string_view dosText, const ReplaceLocations& locations) {
  FileLookup lookup = lookUpFile(fs, starts, dosText, locations.create, LastName::itself);
  if (lookup.entry && lookup.entry->info.kind != FileKind::regular) {
    failNotRegular(locations.create, lookup.subject);
  }
  ReplacingFile file(fs, std::move(lookup), locations, starts.rules());
  file.refuseUnwritableOldFile();
  file.createNewFile();
  return file;
}

void ReplacingFile::refuseUnwritableOldFile() {
  if (!oldFile_) return;
  // The DOS read-only attribute is the owner's write bit, as emulators and
  // file servers map it: it holds for root too, whom the host's own check
  // would let write anything.
  if ((oldFile_->ownership.mode & 0200) == 0) {
    FailureSubject about = subject_;
    about.reason = "is read-only";
    about.reasonIsPredicate = true;
    about.fix = "the file is marked read-only, so runs keep it as it is: " +
                std::string(rules_.clearReadOnlyCommand) + " " +
                shellQuoted(subject_.hostPath, rules_) + " lets them replace it";
    throw RunFailure(error_number::kPathFileAccess, locations_.create, std::move(about));
  }
  // Renaming needs only the directory; the old file must be writable all
  // the same, as when it was written in place: a sysop's read-only list
  // stays as it is.
  if (HostStatus writable = fs_->checkWritable(directory_.fd(), targetName_); !writable.ok()) {
    failWith(writable, locations_.create, subject_, PathPlace::fileToRewrite);
  }
}

template <typename T>
void ReplacingFile::failAtNewFile(const HostResult<T>& refused, Location location) {
  failAtNewFile(refused.error, refused.hostCode, location);
}

void ReplacingFile::failAtNewFile(HostError error, int hostCode, Location location) {
  FailureSubject about = subject_;
  about.hostPath = directory_.hostPathOf(newName_);
  failWith(error, hostCode, location, std::move(about), PathPlace::fileToRewrite);
}

void ReplacingFile::createNewFile() {
  for (int attempt = 0; attempt < kCreateTries; ++attempt) {
    HostResult<OpenedDescriptor> created = fs_->createExclusive(directory_.fd(), newName_);
    if (created.ok()) {
      FileHandle handle(*fs_, created.value.fd);
      const FileInfo made = created.value.info;
      if (HostStatus locked = fs_->lockExclusive(handle.fd()); !locked.ok()) {
        // Another run took it for a left-over one in between: it is theirs.
        if (locked.error == HostError::wouldBlock) {
          HostResult<LockHolders> holders = fs_->lockHoldersOf(made);
          refuseHeldNewName(made, holders.ok() ? holders.value : LockHolders{});
        }
        // The refusal to report is the lock's; a file this fails to remove
        // is unlocked, so the next run removes it as a left-over one.
        static_cast<void>(fs_->removeAt(directory_.fd(), newName_));
        failAtNewFile(locked, locations_.lock);
      }
      // Locked, and still the file at the name: nobody else removes it now.
      HostResult<FileInfo> atName = fs_->statEntryAt(directory_.fd(), newName_);
      if (!atName.ok() && atName.error != HostError::notFound) {
        // As above: the look-up's refusal is the one to report.
        static_cast<void>(fs_->removeAt(directory_.fd(), newName_));
        failAtNewFile(atName, locations_.create);
      }
      if (atName.ok() && atName.value.sameFileAs(made)) {
        file_ = std::move(handle);
        return;
      }
      continue;  // taken over meanwhile: try again
    }
    if (created.error != HostError::exists) failAtNewFile(created, locations_.create);
    removeLeftOverNewFile();
  }
  failAtNewFile(HostError::wouldBlock, 0, locations_.lock);
}

namespace {

std::string kindWords(const FileInfo& info) {
  if (info.symbolicLink) return "a symbolic link";
  switch (info.kind) {
    case FileKind::directory:
      return "a directory";
    case FileKind::regular:
      return "a file";
    case FileKind::other:
      break;
  }
  return "a FIFO, socket or device";
}

std::string removalCommand(const FileInfo& info, const std::string& hostPath,
                           const HostPathRules& rules) {
  return (info.kind == FileKind::directory ? "rmdir " : "rm ") + shellQuoted(hostPath, rules);
}

}  // namespace

void ReplacingFile::refuseStrangerAtNewName(const FileInfo& atName, const std::string& why) {
  FailureSubject about = subject_;
  about.hostPath = directory_.hostPathOf(newName_);
  about.reason = "is " + kindWords(atName) + " of " + ownerWords(atName.ownership.user) + why +
                 ", not a run's new file, and stands where runs write their new list";
  about.reasonIsPredicate = true;
  about.fix = "remove it to let runs go on: " + removalCommand(atName, about.hostPath, rules_);
  throw RunFailure(error_number::kPathFileAccess, locations_.create, std::move(about));
}

void ReplacingFile::refuseHeldNewName(const FileInfo& atName, const LockHolders& holders) {
  if (holders.known && !holders.exclusive && holders.shared) {
    refuseStrangerAtNewName(atName, ", held under a shared lock" + processText(holders));
  }
  FailureSubject about = subject_;
  about.hostPath = directory_.hostPathOf(newName_);
  if (holders.known) {
    about.reason = "is the new file of another run at work" + processText(holders);
    about.reasonIsPredicate = true;
  } else {
    // The host does not say who holds it: a run, or another program.
    about.reason =
        "is locked by another process (" + ownerWords(atName.ownership.user) + "'s file)";
    about.reasonIsPredicate = true;
    about.fix = "a run at work holds its new file locked; if no run is at work, remove it: " +
                removalCommand(atName, about.hostPath, rules_);
  }
  throw RunFailure(error_number::kPermissionDenied, locations_.lock, std::move(about));
}

std::string ReplacingFile::processText(const LockHolders& holders) {
  if (holders.processId == 0) return "";
  return " (process " + std::to_string(holders.processId) + ")";
}

// The new file's name is taken. A regular file there that nobody holds
// locked, with a run's owner and mode, was left by a run that was killed,
// and is removed, whoever made it;
// one that is locked for writing alone belongs to a run at work now (70),
// and is never taken. Anything else at the name was not made by a run and is
// refused (75), named with its owner and the command that removes it. When
// the name changes meanwhile, nothing is removed and creating is simply
// tried again.
void ReplacingFile::removeLeftOverNewFile() {
  HostResult<FileInfo> atName = fs_->statEntryAt(directory_.fd(), newName_);
  if (!atName.ok() && atName.error == HostError::notFound) return;
  if (!atName.ok()) failAtNewFile(atName, locations_.create);
  if (atName.value.kind != FileKind::regular) refuseStrangerAtNewName(atName.value, "");
  HostResult<OpenedDescriptor> opened = fs_->openForReading(directory_.fd(), newName_);
  if (!opened.ok() && opened.error == HostError::notFound) return;
  if (!opened.ok() &&
      (opened.error == HostError::accessDenied || opened.error == HostError::notPermitted)) {
    removeUnreadableLeftOver(atName.value);
    return;
  }
  if (!opened.ok()) failAtNewFile(opened, locations_.create);
  FileHandle leftOver(*fs_, opened.value.fd);
  if (!opened.value.info.sameFileAs(atName.value)) return;
  if (HostStatus locked = fs_->lockExclusive(leftOver.fd()); !locked.ok()) {
    if (locked.error != HostError::wouldBlock) failAtNewFile(locked, locations_.lock);
    HostResult<LockHolders> holders = fs_->lockHoldersOf(atName.value);
    refuseHeldNewName(atName.value, holders.ok() ? holders.value : LockHolders{});
  }
  if (!mayBeARunsNewFile(atName.value)) refuseStrangerAtNewName(atName.value, "");
  // Locked: it is ours to remove, if the name still holds it.
  HostResult<FileInfo> stillThere = fs_->statEntryAt(directory_.fd(), newName_);
  if (!stillThere.ok() && stillThere.error != HostError::notFound) {
    failAtNewFile(stillThere, locations_.create);
  }
  if (!stillThere.ok() || !stillThere.value.sameFileAs(atName.value)) return;
  removeNewName(atName.value);
}

// Another user's left-over that this run may not open (a root run's 0600
// file, and the BBS user's run): who holds it is asked of the host instead,
// which tells without opening it.
void ReplacingFile::removeUnreadableLeftOver(const FileInfo& atName) {
  HostResult<LockHolders> holders = fs_->lockHoldersOf(atName);
  if (!holders.ok()) failAtNewFile(holders, locations_.lock);
  if (!holders.value.known) {
    refuseStrangerAtNewName(atName, " that this run may not read, to see whether a run holds it");
  }
  if (holders.value.exclusive || holders.value.shared) refuseHeldNewName(atName, holders.value);
  if (!mayBeARunsNewFile(atName)) refuseStrangerAtNewName(atName, "");
  removeNewName(atName);
}

// A run's new file is its owner's alone until the commit gives it the old
// file's owner and mode (or a new file's, where there was none) just before
// the rename: a file at the name that is neither was put there by someone
// else, and is theirs to remove.
bool ReplacingFile::mayBeARunsNewFile(const FileInfo& atName) {
  const FileOwnership& found = atName.ownership;
  if ((found.mode & 0077) == 0) return true;
  if (oldFile_) {
    return found.user == oldFile_->ownership.user &&
           found.mode == (oldFile_->ownership.mode & 01777);
  }
  return found.user == fs_->runUser();
}

void ReplacingFile::removeNewName(const FileInfo& atName) {
  HostStatus removed = fs_->removeAt(directory_.fd(), newName_);
  if (removed.ok() || removed.error == HostError::notFound) return;
  if (removed.error == HostError::accessDenied || removed.error == HostError::notPermitted) {
    // A sticky directory keeps another user's file from this run.
    refuseStrangerAtNewName(atName, " that this run may not remove");
  }
  failAtNewFile(removed, locations_.create);
}

HostStatus ReplacingFile::commit() {
  const FileOwnership* like = oldFile_ ? &oldFile_->ownership : nullptr;
  if (HostStatus given = fs_->giveOwnership(file_.fd(), like); !given.ok()) {
    failAtNewFile(given, locations_.ownership);
  }
  if (HostStatus synced = fs_->syncFile(file_.fd()); !synced.ok()) {
    failAtNewFile(synced, locations_.sync);
  }
  if (HostStatus renamed = fs_->renameAt(directory_.fd(), newName_, targetName_); !renamed.ok()) {
    failWith(renamed, locations_.replace, subject_, PathPlace::fileToRewrite);
  }
  committed_ = true;
  const HostStatus directorySynced = fs_->syncDirectory(directory_.fd());
  // The data was synced before the rename: a refused close loses nothing.
  static_cast<void>(file_.close());
  return directorySynced;
}

ReplacingFile::~ReplacingFile() {
  if (committed_ || !file_.isOpen()) return;
  // Removed while still locked (file_ closes after this body), so no other
  // run can have taken it over. A run that is failing has already reported
  // why; a new file it cannot remove is unlocked once closed, and the next
  // run removes it as a left-over one.
  static_cast<void>(fs_->removeAt(directory_.fd(), newName_));
}

}  // namespace kembrix
