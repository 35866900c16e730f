#include "areas/measure_area.h"

#include "areas/listing_reader.h"
#include "platform/path_resolver.h"

namespace {

// The area's directory, opened at its first entry line: a listing of
// continuation lines only never needs it.
class AreaDirectory {
 public:
  AreaDirectory(FileSystem& fs, const std::string& directory) : fs_(fs), directory_(directory) {}

  // Length of the regular file an entry names; 0 for anything else. Opens
  // the directory first, so an entry with an empty name still needs it.
  std::uint64_t lengthOf(const std::string& entryName) {
    HostDirectory& dir = open();
    // The common case, a plain name, goes straight to the directory.
    if (entryName.find_first_of("\\/") == std::string::npos) {
      return entryName.empty() ? 0 : regularLength(dir.find(entryName, kLookup));
    }
    DosPath name = splitDosComponents(entryName);
    if (name.components.empty() || name.endsInSeparator) return 0;
    if (name.components.size() == 1) return regularLength(dir.find(name.components[0], kLookup));
    // A name with separators walks below the area's directory.
    HostDirectory below = dir.openSubdirectory(name.components[0], kLookup);
    for (std::size_t i = 1; i + 1 < name.components.size(); ++i) {
      below = below.openSubdirectory(name.components[i], kLookup);
    }
    return regularLength(below.find(name.components.back(), kLookup));
  }

 private:
  static constexpr Location kLookup = Location::areaFileLookup;
  static constexpr Location kOpen = Location::areaDirectoryOpen;

  HostDirectory& open() {
    if (!dir_) {
      if (holdsWildcard(directory_)) throw RunFailure(error_number::kBadFileName, kOpen);
      DosPath path = parseDosPath(directory_ + "\\");
      dir_.emplace(openDirectories(fs_, path, path.components.size(), kOpen));
    }
    return *dir_;
  }

  static std::uint64_t regularLength(const std::optional<HostDirectory::Entry>& entry) {
    return entry && entry->info.kind == FileKind::regular ? entry->info.size : 0;
  }

  FileSystem& fs_;
  const std::string& directory_;
  std::optional<HostDirectory> dir_;
};

// The file name of an entry: its first 12 bytes less trailing blanks.
std::string entryFileName(const std::string& head) {
  std::size_t length = head.size();
  while (length > 0 && head[length - 1] == ' ') --length;
  return head.substr(0, length);
}

// A short name holds no blank, so the name looked up ends at the first one.
std::string lookupName(const std::string& fileName) {
  return fileName.substr(0, fileName.find(' '));
}

}  // namespace

std::optional<AreaTotals> measureArea(FileSystem& fs, const AreaRecord& record) {
  std::optional<OpenedFile> listing = openExistingForReading(
      fs, record.listingPath, Location::listingLookup, Location::listingOpen);
  if (!listing) return std::nullopt;

  AreaTotals totals;
  AreaDirectory area(fs, record.directory);
  ListingReader reader(fs, listing->handle.fd(), Location::listingRead);
  std::string head;
  while (reader.nextLine(head)) {
    if (!head.empty() && head[0] == ' ') continue;  // a continuation line
    ++totals.fileCount;
    std::string fileName = entryFileName(head);
    if (holdsWildcard(fileName))
      throw RunFailure(error_number::kBadFileName, Location::areaFileLookup);
    totals.byteTotal += area.lengthOf(lookupName(fileName));
  }
  if (int err = listing->handle.close(); err != 0) failWithErrno(err, Location::listingClose);
  return totals;
}
