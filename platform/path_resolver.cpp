/*
 * Finds the host files and directories that DOS paths mean, where the host's names may differ in
 * case or hold UTF-8 instead of code page 437. A path is walked one HostDirectory at a time, and
 * the last name is looked up in the deepest one. Names go through resolve, which tries direct
 * probes first and then a case-folded index that the HostDirectory reads once and keeps. The
 * functions that open files start from lookUpFile and judge the file again by what the open
 * reports, because the name can change between the two steps.
 */
#include "platform/path_resolver.h"

#include <cerrno>

#include "platform/cp437.h"

namespace {

// Folds only ASCII letters, so "README" gives "readme" while bytes above 127 stay as they are: two
// names that differ in the case of an accented letter do not match.
std::string foldCase(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

}  // namespace

// fd_ is taken from handle_, since the parameter has already been moved from. This needs handle_
// to be declared before fd_ in the class.
HostDirectory::HostDirectory(FileSystem& fs, FileHandle handle)
    : fs_(&fs), handle_(std::move(handle)), fd_(handle_.fd()) {}

// Leaves handle_ empty, so the descriptor is used but not closed when this object goes.
HostDirectory::HostDirectory(FileSystem& fs, int unownedFd) : fs_(&fs), fd_(unownedFd) {}

void HostDirectory::readIndex(Location location) {
  indexRead_ = true;
  HostResult<std::vector<std::string>> names = fs_->readDirectory(fd_);
  if (!names.ok()) failWithErrno(names.error, location);
  groups_.reserve(names.value.size());
  // Files each name under its folded form. With "Readme", "README" and "readme", the first makes
  // the group; the second marks it as several, puts both spellings into namesInGroups_ and becomes
  // first, being lower in byte order; the third only joins the set. A name without a case twin
  // stays out of the set.
  for (std::string& name : names.value) {
    auto [group, inserted] = groups_.try_emplace(foldCase(name), FoldedGroup{name});
    if (inserted) continue;
    if (!group->second.several) namesInGroups_.insert(group->second.first);
    group->second.several = true;
    if (name < group->second.first) group->second.first = name;
    namesInGroups_.insert(std::move(name));
  }
}

// An exact match beats the group's first name. The returned pointer leads into the index, so it
// holds only while the index is unchanged; searchIndex copies the name out.
HostDirectory::Match HostDirectory::matchInIndex(const std::string& spelling) const {
  auto group = groups_.find(foldCase(spelling));
  if (group == groups_.end()) return {};
  const FoldedGroup& names = group->second;
  if (names.first == spelling) return {&names.first, true};
  if (names.several) {
    auto same = namesInGroups_.find(spelling);
    if (same != namesInGroups_.end()) return {&*same, true};
  }
  return {&names.first, false};
}

std::optional<std::string> HostDirectory::searchIndex(const std::string& dosName) const {
  // The exact bytes win, then the exact UTF-8 form, then the first name in
  // byte order that matches either without regard to case.
  Match best = matchInIndex(dosName);
  // An exact match needs no second search. Otherwise a name with the CP437 byte 0x81 is also
  // sought with the UTF-8 bytes C3 BC, both being "ü".
  if (!best.exact && holdsHighBytes(dosName)) {
    Match utf8 = matchInIndex(cp437NameToUtf8(dosName));
    if (utf8.name != nullptr && (utf8.exact || best.name == nullptr || *utf8.name < *best.name)) {
      best = utf8;
    }
  }
  if (best.name == nullptr) return std::nullopt;
  return *best.name;
}

std::optional<std::string> HostDirectory::searchIgnoringCase(const std::string& dosName,
                                                             Location location) {
  if (!indexRead_) readIndex(location);
  return searchIndex(dosName);
}

std::optional<HostDirectory::Entry> HostDirectory::statName(const std::string& name,
                                                            Location location, bool followLinks) {
  HostResult<FileInfo> info = followLinks ? fs_->statAt(fd_, name) : fs_->statEntryAt(fd_, name);
  if (info.ok()) return Entry{name, info.value};
  // Only a missing name comes back as empty, which lets resolve go on to the next form; another
  // refusal is reported here.
  if (info.error != ENOENT) failWithErrno(info.error, location);
  return std::nullopt;
}

// The probe does the real work on a host name, a stat or an open, and its empty result means "not
// there". For "README.TXT" on a disk holding "Readme.txt", the first probe misses, the index
// supplies the host's spelling and a second probe uses it. Once the index is read, it alone
// decides: a name created later is not found, and one removed since fails in the last probe.
template <typename Probe>
auto HostDirectory::resolve(const std::string& dosName, Location location, Probe probe)
    -> decltype(probe(dosName)) {
  if (!indexRead_) {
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

// Opening is itself the probe, so no separate look-up can go stale before the open.
HostDirectory HostDirectory::openSubdirectory(const std::string& dosName, Location location) {
  std::optional<HostDirectory> dir =
      resolve(dosName, location, [&](const std::string& name) -> std::optional<HostDirectory> {
        HostResult<int> fd = fs_->openDirectory(fd_, name);
        if (fd.ok()) return HostDirectory(*fs_, FileHandle(*fs_, fd.value));
        if (fd.error != ENOENT) failWithErrno(fd.error, location, PathPlace::onTheWay);
        return std::nullopt;
      });
  if (!dir) throw RunFailure(error_number::kPathNotFound, location);
  return std::move(*dir);
}

HostDirectory openStartDirectory(FileSystem& fs, const DosPath& path, Location location) {
  // A relative path borrows the current directory's descriptor, which must not be closed; the root
  // is opened here and therefore owned.
  if (!path.fromRoot) return HostDirectory(fs, fs.currentDirectory());
  HostResult<int> root = fs.openDirectory(fs.currentDirectory(), "/");
  if (!root.ok()) failWithErrno(root.error, location, PathPlace::onTheWay);
  return HostDirectory(fs, FileHandle(fs, root.value));
}

// count must not exceed the number of components; 0 gives the start directory itself.
HostDirectory openDirectories(FileSystem& fs, const DosPath& path, std::size_t count,
                              Location location) {
  HostDirectory dir = openStartDirectory(fs, path, location);
  for (std::size_t i = 0; i < count; ++i) {
    // Each step closes the directory above: only the deepest one stays open.
    dir = dir.openSubdirectory(path.components[i], location);
  }
  return dir;
}

void requireValidName(std::string_view name, Location location) {
  if (name.empty() || holdsWildcard(name)) throw RunFailure(error_number::kBadFileName, location);
}

FileLookup lookUpFile(FileSystem& fs, std::string_view dosText, Location location,
                      LastName lastName) {
  if (holdsWildcard(dosText)) throw RunFailure(error_number::kBadFileName, location);
  DosPath path = parseDosPath(dosText);
  // Besides refusing paths that name no file, this keeps size() - 1 below from wrapping round on
  // an empty list.
  if (path.components.empty() || path.endsInSeparator) {
    throw RunFailure(error_number::kBadFileName, location);
  }
  HostDirectory dir = openDirectories(fs, path, path.components.size() - 1, location);
  std::string name = path.components.back();
  std::optional<HostDirectory::Entry> entry =
      lastName == LastName::itself ? dir.findItself(name, location) : dir.find(name, location);
  // A missing last name is no failure here: entry is empty, and the directory stays open so that
  // the caller can open or create the name relative to it.
  return FileLookup{std::move(dir), std::move(name), std::move(entry)};
}

std::optional<OpenedFile> openExistingForReading(FileSystem& fs, std::string_view dosText,
                                                 Location lookupLocation, Location openLocation,
                                                 EmptyFile empty) {
  FileLookup lookup = lookUpFile(fs, dosText, lookupLocation);
  if (!lookup.entry) return std::nullopt;
  // Tested before the size, so a directory that reports length 0 is not passed over as an empty
  // file.
  if (lookup.entry->info.kind == FileKind::directory) failWithErrno(EISDIR, openLocation);
  // A FIFO or device has no length at the look-up, like an empty file.
  if (empty == EmptyFile::notOpened && lookup.entry->info.size == 0) return std::nullopt;
  HostResult<OpenedDescriptor> opened =
      fs.openForReading(lookup.directory.fd(), lookup.entry->hostName);
  // The name may have gone, or changed, since the look-up: what counts is
  // what the open found.
  if (!opened.ok() && opened.error == ENOENT) return std::nullopt;
  if (!opened.ok()) failWithErrno(opened.error, openLocation);
  // Owned before the checks that follow, so each early exit closes the descriptor.
  FileHandle handle(fs, opened.value.fd);
  const FileInfo& info = opened.value.info;
  if (info.kind == FileKind::directory) failWithErrno(EISDIR, openLocation);
  if (info.kind != FileKind::regular) return std::nullopt;
  if (empty == EmptyFile::notOpened && info.size == 0) return std::nullopt;
  return OpenedFile{std::move(handle), info};
}

FileHandle openForRewriting(FileSystem& fs, std::string_view dosText,
                            const RewriteLocations& locations) {
  // The last name is not followed, so a symbolic link shows as FileKind::other and is refused
  // below.
  FileLookup lookup = lookUpFile(fs, dosText, locations.open, LastName::itself);
  if (lookup.entry && lookup.entry->info.kind != FileKind::regular) {
    throw RunFailure(error_number::kPathFileAccess, locations.open);
  }
  // An existing file keeps the host's spelling: "OUT.TXT" rewrites "Out.txt" rather than naming a
  // second file beside it.
  const std::string& name = lookup.entry ? lookup.entry->hostName : lookup.dosName;
  HostResult<OpenedDescriptor> opened = fs.openForWriting(lookup.directory.fd(), name);
  if (!opened.ok()) failWithErrno(opened.error, locations.open, PathPlace::fileToRewrite);
  FileHandle handle(fs, opened.value.fd);
  // Something other than a regular file may have taken the name since the
  // look-up; it is closed again untouched.
  if (opened.value.info.kind != FileKind::regular) {
    throw RunFailure(error_number::kPathFileAccess, locations.open);
  }
  // Cut only once the lock is held, so two runs never write one file at once
  // and a run that loses the race leaves the file as it was.
  if (int err = fs.lockExclusive(handle.fd()); err != 0) {
    failWithErrno(err, locations.lock, PathPlace::fileToRewrite);
  }
  if (int err = fs.truncate(handle.fd()); err != 0) failWithErrno(err, locations.truncate);
  return handle;
}
