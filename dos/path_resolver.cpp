#include "dos/path_resolver.h"

#include <algorithm>

#include "dos/cp437.h"

namespace kembrix {

HostDirectory::HostDirectory(FileSystem& fs, FileHandle handle, std::string hostPath)
    : fs_(&fs), handle_(std::move(handle)), hostPath_(std::move(hostPath)) {}

HostDirectory::HostDirectory(FileSystem& fs, int unownedFd, std::string hostPath)
    : fs_(&fs), unownedFd_(unownedFd), hostPath_(std::move(hostPath)) {}

std::string joinHostPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

HostDirectory HostDirectory::borrowed() const {
  HostDirectory view(*fs_, fd(), hostPath_);
  if (shared_) view.shareIndexes(*shared_->indexes);
  return view;
}

std::string HostDirectory::hostPathOf(const std::string& name) const {
  return joinHostPath(hostPath_, name);
}

namespace {
FailureSubject aboutHostPath(std::string hostPath) {
  FailureSubject subject;
  subject.hostPath = std::move(hostPath);
  return subject;
}
}  // namespace

std::vector<std::string> HostDirectory::readNames(Location location) {
  HostResult<std::vector<std::string>> names = fs_->readDirectory(fd());
  if (!names.ok()) {
    failWith(names, location, aboutHostPath(hostPath_.empty() ? "." : hostPath_));
  }
  return std::move(names.value);
}

void HostDirectory::shareIndexes(SharedIndexes& indexes) {
  shared_ = std::make_unique<Shared>();
  shared_->indexes = &indexes;
}

SharedIndexes::Hold& HostDirectory::sharedHold() {
  MutexLock lock(shared_->claiming);
  if (!shared_->hold.holds()) shared_->hold = shared_->indexes->hold(hostPath_);
  return shared_->hold;
}

bool HostDirectory::indexRead() const {
  return shared_ ? shared_->indexRead.load(std::memory_order_acquire) : indexRead_;
}

const DirectoryIndex& HostDirectory::index(Location location) {
  if (shared_) {
    const DirectoryIndex* index = shared_->index.load(std::memory_order_acquire);
    if (index == nullptr) {
      index = &sharedHold().index([&] { return readNames(location); });
      shared_->index.store(index, std::memory_order_release);
      shared_->indexRead.store(true, std::memory_order_release);
    }
    return *index;
  }
  if (!indexRead_) {
    // Marked read only once read: a read that throws leaves the next
    // search to try again rather than answer "missing" for every name.
    index_.emplace(readNames(location));
    indexRead_ = true;
  }
  return *index_;
}

std::optional<std::string> HostDirectory::searchIgnoringCase(const std::string& dosName,
                                                             Location location) {
  return index(location).search(dosName);
}

bool HostDirectory::holdsNoNames(Location location) { return index(location).empty(); }

std::optional<HostDirectory::Entry> HostDirectory::statName(const std::string& name,
                                                            Location location, bool followLinks) {
  HostResult<FileInfo> info = followLinks ? fs_->statAt(fd(), name) : fs_->statEntryAt(fd(), name);
  if (info.ok()) return Entry{name, info.value};
  if (!namesNothingThere(info.error)) {
    failWith(info, location, aboutHostPath(hostPathOf(name)));
  }
  return std::nullopt;
}

template <typename Probe>
auto HostDirectory::resolve(const std::string& dosName, Location location, Probe probe)
    -> decltype(probe(dosName)) {
  if (!indexRead()) {
    // The common case: the exact name, one probe and no directory read.
    if (auto found = probe(dosName)) return found;
    if (holdsHighBytes(dosName)) {
      if (auto found = probe(cp437NameToUtf8(dosName))) return found;
    }
  }
  // Once the directory's names are known, one look at them and one probe.
  std::optional<std::string> hostName = searchIgnoringCase(dosName, location);
  if (!hostName) return std::nullopt;
  return probe(*hostName);
}

std::optional<HostDirectory::Entry> HostDirectory::find(const std::string& dosName,
                                                        Location location) {
  return resolve(dosName, location,
                 [&](const std::string& name) { return statName(name, location, true); });
}

std::optional<HostDirectory::Entry> HostDirectory::findItself(const std::string& dosName,
                                                              Location location) {
  return resolve(dosName, location,
                 [&](const std::string& name) { return statName(name, location, false); });
}

namespace {

// What a link stands for, in words a sysop can act on.
[[noreturn]] void refuseUntrustedLink(const std::string& linkPath, const FileInfo& link,
                                      std::uint32_t runUser, Location location) {
  FailureSubject subject;
  subject.hostPath = linkPath;
  subject.reason = "is a symbolic link owned by " + ownerWords(link.ownership.user) +
                   ", which this run (" + ownerWords(runUser) +
                   ") does not follow on the way to the file it writes";
  subject.reasonIsPredicate = true;
  subject.fix =
      "only links of root or of the run's own user are followed there: replace it with "
      "the directory it should be, or give it to the run's user (chown -h " +
      (runUser == 0 ? std::string("root") : std::to_string(runUser)) + " " +
      // Links owned by users are a POSIX host's, and so is the command.
      shellQuoted(linkPath, kPosixPathRules) + ")";
  throw RunFailure(error_number::kPathFileAccess, location, std::move(subject));
}

}  // namespace

// The name itself, when the walk to the written file may pass it: a link
// of another user is refused. Missing is none.
std::optional<FileInfo> HostDirectory::trustedEntry(const std::string& name, Location location) {
  HostResult<FileInfo> entry = fs_->statEntryAt(fd(), name);
  if (!entry.ok() && namesNothingThere(entry.error)) return std::nullopt;
  if (!entry.ok()) failWith(entry, location, aboutHostPath(hostPathOf(name)), PathPlace::onTheWay);
  if (entry.value.symbolicLink) {
    const std::uint32_t runUser = fs_->runUser();
    const std::uint32_t owner = entry.value.ownership.user;
    if (owner != 0 && owner != runUser) {
      refuseUntrustedLink(hostPathOf(name), entry.value, runUser, location);
    }
  }
  return entry.value;
}

std::optional<HostDirectory> HostDirectory::openBelow(const std::string& name, Location location,
                                                      LinksOnTheWay links) {
  std::optional<FileInfo> checked;
  if (links == LinksOnTheWay::trustedOnly) checked = trustedEntry(name, location);
  HostResult<int> opened = fs_->openDirectory(fd(), name);
  if (!opened.ok()) {
    if (!namesNothingThere(opened.error)) {
      failWith(opened, location, aboutHostPath(hostPathOf(name)), PathPlace::onTheWay);
    }
    return std::nullopt;
  }
  HostDirectory below(*fs_, FileHandle(*fs_, opened.value), hostPathOf(name));
  if (checked && !checked->symbolicLink) {
    // The directory checked must be the one opened: a name swapped for a
    // link in between is the same refusal as the link itself.
    HostResult<FileInfo> reached = fs_->statOpen(below.fd());
    if (!reached.ok()) failWith(reached, location, aboutHostPath(hostPathOf(name)));
    if (!reached.value.sameFileAs(*checked)) {
      trustedEntry(name, location);  // another user's link there now is named as such
      FailureSubject subject = aboutHostPath(hostPathOf(name));
      subject.reason = "changed while it was opened";
      subject.reasonIsPredicate = true;
      throw RunFailure(error_number::kPathFileAccess, location, std::move(subject));
    }
  }
  if (shared_) below.shareIndexes(*shared_->indexes);
  return below;
}

HostDirectory HostDirectory::openSubdirectory(const std::string& dosName, Location location,
                                              LinksOnTheWay links) {
  std::optional<HostDirectory> dir =
      resolve(dosName, location, [&](const std::string& name) -> std::optional<HostDirectory> {
        return openBelow(name, location, links);
      });
  if (!dir) {
    FailureSubject subject = aboutHostPath(hostPathOf(dosName));
    subject.reason = hostReasonWords(HostError::notFound);
    subject.reasonIsPredicate = true;
    throw RunFailure(error_number::kPathNotFound, location, std::move(subject));
  }
  return std::move(*dir);
}

namespace {

HostDirectory openDriveDirectory(FileSystem& fs, const PathStart& start, Location location) {
  HostResult<int> fd = fs.openDirectory(fs.currentDirectory(), start.hostDirectory);
  if (fd.ok()) return HostDirectory(fs, FileHandle(fs, fd.value), start.hostDirectory);
  FailureSubject subject = aboutHostPath(start.hostDirectory);
  subject.atDriveDirectory = true;
  subject.start = start.drive;
  // A loop of links is a directory that is not there, like a missing one.
  const HostError error = namesNothingThere(fd.error) ? HostError::notFound : fd.error;
  failWith(error, fd.hostCode, location, std::move(subject), PathPlace::onTheWay);
}

}  // namespace

HostDirectory openStartDirectory(FileSystem& fs, const PathStarts& starts, const DosPath& path,
                                 Location location) {
  PathStart start = starts.startOf(path);
  switch (start.kind) {
    case PathStart::Kind::currentDirectory:
      return HostDirectory(fs, fs.currentDirectory());
    case PathStart::Kind::driveDirectory:
      return openDriveDirectory(fs, start, location);
    case PathStart::Kind::hostRoot:
      break;
  }
  const std::string rootPath = start.hostDirectory.empty() ? "/" : start.hostDirectory;
  HostResult<int> root = fs.openDirectory(fs.currentDirectory(), rootPath);
  if (!root.ok()) failWith(root, location, aboutHostPath(rootPath), PathPlace::onTheWay);
  return HostDirectory(fs, FileHandle(fs, root.value), rootPath);
}

namespace {

// Directories a run holds at most: the few on the way to every area, and
// the few that many areas name.
constexpr std::size_t kMostHeld = 32;
// Last directories of walks remembered as reached once: enough to see the
// one shared directory among the areas' own ones that a few workers walk
// to at the same time.
constexpr std::size_t kWalksRemembered = 64;

// The key of the directory that the first `count` components of `path`
// name from its start: the start and the components as spelt.
std::string heldKey(const PathStart& start, const DosPath& path, std::size_t count) {
  std::string key(1, static_cast<char>('0' + static_cast<int>(start.kind)));
  key += start.hostDirectory;
  for (std::size_t i = 0; i < count; ++i) {
    key += '\0';
    key += path.components[i];
  }
  return key;
}

HostDirectory walkFrom(HostDirectory dir, const DosPath& path, std::size_t from, std::size_t count,
                       Location location, LinksOnTheWay links) {
  for (std::size_t i = from; i < count; ++i) {
    // Each step closes the directory above: only the deepest one stays open.
    dir = dir.openSubdirectory(path.components[i], location, links);
  }
  return dir;
}

// The walk of openDirectories from the deepest held directory on the way.
HostDirectory walkFromHeld(FileSystem& fs, const PathStarts& starts, const DosPath& path,
                           std::size_t count, Location location, HeldDirectories& held) {
  const PathStart start = starts.startOf(path);
  // The components a share's start took are walked by the start itself.
  const std::size_t first = start.componentsTaken;
  // The deepest directory held strictly on the way: the last is the walk's.
  std::shared_ptr<HostDirectory> from;
  std::size_t depth = count - 1;
  for (;; --depth) {
    from = held.find(heldKey(start, path, depth));
    if (from || depth == first) break;
  }
  if (!from) {
    // Nothing held on the way yet: the start is held from now on.
    from = held.hold(heldKey(start, path, first), openStartDirectory(fs, starts, path, location));
  }
  for (; depth + 1 < count; ++depth) {
    from = held.hold(heldKey(start, path, depth + 1),
                     from->openSubdirectory(path.components[depth], location));
  }
  const std::string lastKey = heldKey(start, path, count);
  if (std::shared_ptr<HostDirectory> kept = held.find(lastKey)) return kept->borrowed();
  HostDirectory last = from->openSubdirectory(path.components[depth], location);
  if (std::shared_ptr<HostDirectory> kept = held.holdIfWalkedBefore(lastKey, last)) {
    return kept->borrowed();
  }
  return last;
}

}  // namespace

std::shared_ptr<HostDirectory> HeldDirectories::heldUnder(const std::string& key) const {
  for (const auto& [heldKey, dir] : held_) {
    if (heldKey == key) return dir;
  }
  return nullptr;
}

std::shared_ptr<HostDirectory> HeldDirectories::find(const std::string& key) const {
  MutexLock lock(mutex_);
  return heldUnder(key);
}

std::shared_ptr<HostDirectory> HeldDirectories::holdIfWalkedBefore(const std::string& key,
                                                                   HostDirectory& dir) {
  MutexLock lock(mutex_);
  if (std::shared_ptr<HostDirectory> kept = heldUnder(key)) return kept;
  auto walked = std::find(walkedOnce_.begin(), walkedOnce_.end(), key);
  if (walked == walkedOnce_.end()) {
    if (walkedOnce_.size() == kWalksRemembered) walkedOnce_.pop_front();
    walkedOnce_.push_back(key);
    return nullptr;
  }
  if (held_.size() >= kMostHeld) return nullptr;
  walkedOnce_.erase(walked);
  auto shared = std::make_shared<HostDirectory>(std::move(dir));
  shared->shareIndexes(indexes_);  // from now on used by any thread
  held_.emplace_back(key, shared);
  return shared;
}

std::shared_ptr<HostDirectory> HeldDirectories::hold(const std::string& key, HostDirectory dir) {
  auto shared = std::make_shared<HostDirectory>(std::move(dir));
  shared->shareIndexes(indexes_);  // from now on used by any thread
  MutexLock lock(mutex_);
  for (const auto& [heldKey, kept] : held_) {
    if (heldKey == key) return kept;  // another thread held it first
  }
  if (held_.size() < kMostHeld) held_.emplace_back(key, shared);
  return shared;
}

std::size_t HeldDirectories::count() const {
  MutexLock lock(mutex_);
  return held_.size();
}

HostDirectory openDirectories(FileSystem& fs, const PathStarts& starts, const DosPath& path,
                              std::size_t count, Location location, LinksOnTheWay links,
                              HeldDirectories* held) {
  try {
    // Held directories were opened following every link: the walk to the
    // written file checks its own, so it never starts from one.
    const std::size_t first = starts.startOf(path).componentsTaken;
    if (held != nullptr && links == LinksOnTheWay::followed && &held->fileSystem() == &fs &&
        count > first) {
      return walkFromHeld(fs, starts, path, count, location, *held);
    }
    return walkFrom(openStartDirectory(fs, starts, path, location), path, first, count, location,
                    links);
  } catch (RunFailure& failure) {
    // The start tells a diagnostic about the drive the walk began on.
    FailureSubject start;
    start.start = starts.startOf(path).drive;
    addMissingDetails(failure.subject(), start);
    throw;
  }
}

namespace {

FileLookup lookUpInPath(FileSystem& fs, const PathStarts& starts, std::string_view dosText,
                        Location location, LastName lastName, HeldDirectories* held) {
  requireValidName(dosText, location, EmptyName::allowed);
  DosPath path = parseDosPath(dosText);
  // The file's own name: no name at all, a path ending in a separator, or
  // one that names a share and nothing in it.
  const bool noLastName = path.components.empty() || path.endsInSeparator ||
                          starts.startOf(path).componentsTaken >= path.components.size();
  requireValidName(noLastName ? std::string_view() : path.components.back(), location);
  const LinksOnTheWay links =
      lastName == LastName::itself ? LinksOnTheWay::trustedOnly : LinksOnTheWay::followed;
  HostDirectory dir =
      openDirectories(fs, starts, path, path.components.size() - 1, location, links, held);
  std::string name = path.components.back();
  std::optional<HostDirectory::Entry> entry =
      lastName == LastName::itself ? dir.findItself(name, location) : dir.find(name, location);
  FailureSubject subject;
  subject.dosPath = std::string(dosText);
  subject.hostPath = dir.hostPathOf(entry ? entry->hostName : name);
  subject.start = starts.startOf(path).drive;
  return FileLookup{std::move(dir), std::move(name), std::move(entry), std::move(subject)};
}

}  // namespace

void requireValidName(std::string_view name, Location location, EmptyName empty,
                      std::string_view dosPath) {
  const char* reason = nullptr;
  if (name.empty() && empty == EmptyName::refused) reason = kEmptyNameReason;
  if (holdsWildcard(name)) reason = kWildcardReason;
  if (reason == nullptr) return;
  FailureSubject subject;
  subject.dosPath = std::string(dosPath);
  subject.reason = reason;
  throw RunFailure(error_number::kBadFileName, location, std::move(subject));
}

FileLookup lookUpFile(FileSystem& fs, const PathStarts& starts, std::string_view dosText,
                      Location location, LastName lastName, HeldDirectories* held) {
  try {
    return lookUpInPath(fs, starts, dosText, location, lastName, held);
  } catch (RunFailure& failure) {
    FailureSubject path;
    path.dosPath = std::string(dosText);
    addMissingDetails(failure.subject(), path);
    throw;
  }
}

std::optional<OpenedFile> openExistingForReading(FileSystem& fs, const PathStarts& starts,
                                                 std::string_view dosText, Location lookupLocation,
                                                 Location openLocation, EmptyFile empty,
                                                 LookedUp* about, const OpeningWalk& walk) {
  FileLookup lookup =
      lookUpFile(fs, starts, dosText, lookupLocation, LastName::followed, walk.held);
  if (about) *about = LookedUp{lookup.subject, lookup.entry.has_value()};
  if (!lookup.entry) return std::nullopt;
  if (lookup.entry->info.kind == FileKind::directory) {
    failWith(HostError::isADirectory, 0, openLocation, lookup.subject, PathPlace::lastName);
  }
  // A FIFO or device has no length at the look-up, like an empty file.
  if (empty == EmptyFile::notOpened && lookup.entry->info.size == 0) return std::nullopt;
  HostResult<OpenedDescriptor> opened =
      fs.openForReading(lookup.directory.fd(), lookup.entry->hostName);
  // The name may have gone, or changed, since the look-up: what counts is
  // what the open found.
  if (!opened.ok() && namesNothingThere(opened.error)) {
    if (about) about->found = false;
    return std::nullopt;
  }
  if (!opened.ok()) failWith(opened, openLocation, lookup.subject);
  FileHandle handle(fs, opened.value.fd);
  const FileInfo& info = opened.value.info;
  if (info.kind == FileKind::directory)
    failWith(HostError::isADirectory, 0, openLocation, lookup.subject, PathPlace::lastName);
  if (info.kind != FileKind::regular) return std::nullopt;
  if (empty == EmptyFile::notOpened && info.size == 0) return std::nullopt;
  OpenedFile file{std::move(handle), std::nullopt};
  if (walk.keepDirectory) file.directory.emplace(std::move(lookup.directory));
  return file;
}

}  // namespace kembrix
