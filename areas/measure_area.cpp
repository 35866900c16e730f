#include "areas/measure_area.h"

#include <limits>

#include "areas/listing_reader.h"
#include "dos/ascii.h"

namespace kembrix {

namespace {

FailureSubject aboutDosPath(std::string dosPath) {
  FailureSubject subject;
  subject.dosPath = std::move(dosPath);
  return subject;
}

// The area's directory, opened at its first entry line: a listing of
// continuation lines only never needs it.
class AreaDirectory {
 public:
  AreaDirectory(FileSystem& fs, const PathStarts& starts, const std::string& directory,
                AreaNotes& notes)
      : fs_(fs), starts_(starts), directory_(directory), notes_(notes) {}

  // Length of the regular file an entry names; 0 for anything else. Opens
  // the directory first, so an entry with an empty name still needs it.
  std::uint64_t lengthOf(const std::string& entryName) {
    HostDirectory& dir = open();
    if (entryName.empty()) return 0;
    ++notes_.namedFiles;
    try {
      return lengthIn(dir, entryName);
    } catch (RunFailure& failure) {
      addMissingDetails(failure.subject(), aboutDosPath(directory_ + "\\" + entryName));
      throw;
    }
  }

 private:
  static constexpr Location kLookup = Location::areaFileLookup;
  static constexpr Location kOpen = Location::areaDirectoryOpen;

  std::uint64_t lengthIn(HostDirectory& dir, const std::string& entryName) {
    // The common case, a plain name, goes straight to the directory.
    if (entryName.find_first_of("\\/") == std::string::npos) {
      return regularLength(dir.find(entryName, kLookup));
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

  HostDirectory& open() {
    if (!dir_) {
      try {
        requireValidName(directory_, kOpen, EmptyName::allowed);
        DosPath path = parseDosPath(directory_ + "\\");
        notes_.directoryStart = starts_.startOf(path).drive;
        dir_.emplace(openDirectories(fs_, starts_, path, path.components.size(), kOpen));
        notes_.directoryHostPath = dir_->hostPath().empty() ? "." : dir_->hostPath();
      } catch (RunFailure& failure) {
        addMissingDetails(failure.subject(), aboutDosPath(directory_));
        throw;
      }
    }
    return *dir_;
  }

  std::uint64_t regularLength(const std::optional<HostDirectory::Entry>& entry) {
    if (entry) ++notes_.foundFiles;
    return entry && entry->info.kind == FileKind::regular ? entry->info.size : 0;
  }

  FileSystem& fs_;
  const PathStarts& starts_;
  const std::string& directory_;
  AreaNotes& notes_;
  std::optional<HostDirectory> dir_;
};

// The file name of an entry: its first 12 bytes less trailing blanks.
std::string entryFileName(const std::string& head) {
  return std::string(withoutTrailingBlanks(head));
}

// A short name holds no blank, so the name looked up ends at the first one.
std::string lookupName(const std::string& fileName) {
  return fileName.substr(0, fileName.find(' '));
}

// The listing's line that a failure was about.
FailureSubject aboutEntry(const FailureSubject& listing, std::int64_t line,
                          const std::string& entry) {
  FailureSubject subject;
  subject.listingHostPath = listing.hostPath;
  subject.listingLine = line;
  subject.entry = entry;
  return subject;
}

// Sparse files can name more than 2^64 bytes in all: the total then stays
// at its largest value, noted for a warning, rather than wrap to a small one.
void addLength(AreaTotals& totals, std::uint64_t length, AreaNotes& notes) {
  if (totals.byteTotal > std::numeric_limits<std::uint64_t>::max() - length) {
    totals.byteTotal = std::numeric_limits<std::uint64_t>::max();
    notes.byteTotalCapped = true;
    return;
  }
  totals.byteTotal += length;
}

AreaTotals readListing(FileSystem& fs, const PathStarts& starts, const AreaRecord& record,
                       OpenedFile& listing, AreaNotes& notes, MeasuringStop* stop) {
  AreaTotals totals;
  AreaDirectory area(fs, starts, record.directory, notes);
  ListingReader reader(fs, listing.handle.fd(), Location::listingRead, stop);
  std::string head;
  std::string fileName;
  try {
    while (reader.nextLine(head)) {
      if (stop) stop->check();
      if (!head.empty() && head[0] == ' ') continue;  // a continuation line
      ++totals.fileCount;
      fileName = entryFileName(head);
      requireValidName(fileName, Location::areaFileLookup, EmptyName::allowed, fileName);
      addLength(totals, area.lengthOf(lookupName(fileName)), notes);
    }
  } catch (RunFailure& failure) {
    if (failure.location() == Location::areaFileLookup) {
      addMissingDetails(failure.subject(),
                        aboutEntry(notes.listing.subject, reader.lineNumber(), fileName));
    }
    throw;
  }
  notes.linefeedOnly = reader.linefeedOnly();
  return totals;
}

}  // namespace

std::optional<AreaTotals> measureArea(FileSystem& fs, const PathStarts& starts,
                                      const AreaRecord& record, AreaNotes* notes,
                                      MeasuringStop* stop) {
  AreaNotes ownNotes;
  AreaNotes& noted = notes ? *notes : ownNotes;
  std::optional<OpenedFile> listing =
      openExistingForReading(fs, starts, record.listingPath, Location::listingLookup,
                             Location::listingOpen, EmptyFile::notOpened, &noted.listing);
  if (!listing) return std::nullopt;

  try {
    AreaTotals totals = readListing(fs, starts, record, *listing, noted, stop);
    if (HostStatus closed = listing->handle.close(); !closed.ok()) {
      failWith(closed, Location::listingClose);
    }
    return totals;
  } catch (RunFailure& failure) {
    // Failures of the listing itself (read, close) are about the listing.
    const Location location = failure.location();
    if (location == Location::listingRead || location == Location::listingClose) {
      addMissingDetails(failure.subject(), noted.listing.subject);
    }
    throw;
  }
}

}  // namespace kembrix
