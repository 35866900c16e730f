/*
 * Opens the directory of one area and looks up in it the names that the area's listing gives.
 * open() comes first, because lookUp() uses the directory without checking that it is there; it
 * takes over the listing's directory when both paths agree and walks to the area's otherwise.
 * Plain names then go straight to that directory, while names with a separator pass through a
 * small store of open sub-directories. A RunFailure on either way gets the DOS path added and
 * travels on.
 */
#include "areas/area_directory.h"

#include "dos/dos_path.h"

namespace kembrix {

namespace {

constexpr Location kLookup = Location::areaFileLookup;
constexpr Location kOpen = Location::areaDirectoryOpen;

// Sub-directories kept open per area: enough for a listing that files its
// entries in a few of them, few enough that descriptors stay for the run.
constexpr std::size_t kSubdirectoriesKept = 2;

FailureSubject aboutDosPath(std::string dosPath) {
  FailureSubject subject;
  subject.dosPath = std::move(dosPath);
  return subject;
}

// A directory or device of that name counts as found with length 0; a missing name stays named but
// not found.
EntryFound foundAs(const std::optional<HostDirectory::Entry>& entry) {
  EntryFound found;
  found.named = true;
  found.found = entry.has_value();
  if (entry && entry->info.kind == FileKind::regular) found.length = entry->info.size;
  return found;
}

}  // namespace

AreaDirectory::AreaDirectory(FileSystem& fs, const PathStarts& starts, std::string directory,
                             AreaNotes& notes, SharedIndexes* sharedIndexes, HeldDirectories* held)
    : fs_(fs),
      starts_(starts),
      directory_(std::move(directory)),
      notes_(notes),
      sharedIndexes_(sharedIndexes),
      held_(held) {}

void AreaDirectory::offerListingDirectory(HostDirectory listingDirectory,
                                          const std::string& listingPath) {
  offeredPath_ = parseDosPath(listingPath);
  if (offeredPath_.components.empty()) return;
  // Drops the listing's own file name: BBS\FILES\ONE\FILES.BBS leaves BBS, FILES, ONE to compare
  // with the area's directory.
  offeredPath_.components.pop_back();
  offered_.emplace(std::move(listingDirectory));
}

namespace {
// Whether two parsed paths name the same directory by the same walk.
bool sameWalk(const DosPath& a, const DosPath& b) {
  return a.drive == b.drive && a.fromRoot == b.fromRoot && a.components == b.components;
}
}  // namespace

void AreaDirectory::open() {
  if (dir_) return;
  try {
    requireValidName(directory_, kOpen, EmptyName::allowed);
    DosPath path = parseDosPath(directory_ + "\\");
    // Noted before anything is opened, so the notes hold it even when the opening fails.
    notes_.directoryStart = starts_.startOf(path).drive;
    if (offered_ && sameWalk(path, offeredPath_)) {
      // The listing's own directory: the walk there was just made.
      dir_.emplace(std::move(*offered_));
    }
    offered_.reset();  // closed before any other directory is opened
    if (!dir_) {
      dir_.emplace(openDirectories(fs_, starts_, path, path.components.size(), kOpen,
                                   LinksOnTheWay::followed, held_));
    }
    if (sharedIndexes_) dir_->shareIndexes(*sharedIndexes_);
    notes_.directoryHostPath = dir_->hostPath().empty() ? "." : dir_->hostPath();
  } catch (RunFailure& failure) {
    addMissingDetails(failure.subject(), aboutDosPath(directory_));
    throw;
  }
}

EntryFound AreaDirectory::lookUp(const std::string& entryName) {
  if (entryName.empty()) return {};
  try {
    // The common case, a plain name, goes straight to the directory.
    if (!holdsSeparator(entryName)) {
      return foundAs(dir_->find(entryName, kLookup));
    }
    return lookUpBelow(entryName);
  } catch (RunFailure& failure) {
    addMissingDetails(failure.subject(), aboutDosPath(directory_ + "\\" + entryName));
    throw;
  }
}

bool AreaDirectory::holdsNoNames() { return dir_ && dir_->holdsNoNames(kLookup); }

EntryFound AreaDirectory::lookUpBelow(const std::string& entryName) {
  DosPath name = splitDosComponents(entryName);
  EntryFound nothing;
  nothing.named = true;
  // Nothing but separators, or a separator at the end, names no file, so the host is not asked.
  if (name.components.empty() || name.endsInSeparator) return nothing;
  if (name.components.size() == 1) return foundAs(dir_->find(name.components[0], kLookup));
  // The shared pointer keeps the directory open through find(), even if another thread drops it
  // from the store meanwhile.
  return foundAs(subdirectory(name)->find(name.components.back(), kLookup));
}

std::shared_ptr<HostDirectory> AreaDirectory::subdirectory(const DosPath& name) {
  std::string spelling;
  for (std::size_t i = 0; i + 1 < name.components.size(); ++i) {
    spelling += name.components[i];
    spelling += '\\';
  }
  // Held while opening too, so two threads that want the same sub-directory open it once.
  MutexLock lock(subdirectoriesMutex_);
  for (const auto& [kept, dir] : subdirectories_) {
    if (kept == spelling) return dir;
  }
  // A name with separators walks below the area's directory.
  HostDirectory below = dir_->openSubdirectory(name.components[0], kLookup);
  for (std::size_t i = 1; i + 1 < name.components.size(); ++i) {
    below = below.openSubdirectory(name.components[i], kLookup);
  }
  // The oldest goes, however recently it was used: with S and T kept, U pushes out S. A failed
  // opening throws before this and leaves the store as it was.
  if (subdirectories_.size() == kSubdirectoriesKept) subdirectories_.pop_front();
  subdirectories_.emplace_back(std::move(spelling),
                               std::make_shared<HostDirectory>(std::move(below)));
  return subdirectories_.back().second;
}

}  // namespace kembrix
