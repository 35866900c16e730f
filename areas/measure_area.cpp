#include "areas/measure_area.h"

#include <limits>

#include "areas/area_directory.h"
#include "areas/listing_reader.h"
#include "areas/lookup_pool.h"
#include "dos/ascii.h"

namespace kembrix {

namespace {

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

void noteFound(const EntryFound& found, AreaNotes& notes) {
  notes.namedFiles += found.named ? 1 : 0;
  notes.foundFiles += found.found ? 1 : 0;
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

// Where an area's entries are looked up: on the measuring thread, or once
// that is worth it (or from the start) on the pool, many at once.
//
// Ownership and lifetimes: holds the area's directory and the look-ups in
// flight; `notes` and the pool must outlive it. Look-ups still in flight
// when it goes (after a failure) are dropped and waited for.
class EntryLookups {
 public:
  EntryLookups(AreaDirectory& area, const LookupSpread& spread, AreaNotes& notes)
      : area_(area), pool_(spread.pool), notes_(notes) {
    if (pool_ && spread.always) inFlight_.emplace(*pool_, area_);
  }

  // Looks up the name of the `entryLine`-th entry line, or hands it over.
  void add(const std::string& name, std::int64_t entryLine, AreaTotals& totals) {
    // Asked at every entry (one flag read), so the look-up after the first
    // wait seen already goes to the pool.
    if (pool_ && !inFlight_ && pool_->worthSpreading(entryLine)) inFlight_.emplace(*pool_, area_);
    if (inFlight_) {
      inFlight_->add(name);
      return;
    }
    const EntryFound found = pool_ ? pool_->lookUpHere(area_, name, watch_) : area_.lookUp(name);
    noteFound(found, notes_);
    addLength(totals, found.length, notes_);
  }

  // Waits for the look-ups handed over and adds what they found; the
  // lengths were added up batch by batch, capped the same way.
  void finish(AreaTotals& totals) {
    if (!inFlight_) return;
    const LookupSums sums = inFlight_->finish();
    notes_.namedFiles += sums.named;
    notes_.foundFiles += sums.found;
    notes_.byteTotalCapped = notes_.byteTotalCapped || sums.capped;
    addLength(totals, sums.bytes, notes_);
  }

 private:
  AreaDirectory& area_;
  LookupPool* pool_;
  AreaNotes& notes_;
  LookupWatch watch_;  // of the look-ups made on this thread
  std::optional<AreaLookups> inFlight_;
};

// Counts the entry lines of an open listing and has their names looked up.
AreaTotals countEntries(ListingReader& reader, AreaDirectory& area, EntryLookups& lookups,
                        MeasuringStop* stop, std::string& fileName) {
  AreaTotals totals;
  std::string head;
  while (reader.nextLine(head)) {
    if (stop) stop->check();
    if (!head.empty() && head[0] == ' ') continue;  // a continuation line
    ++totals.fileCount;
    fileName = entryFileName(head);
    requireValidName(fileName, Location::areaFileLookup, EmptyName::allowed, fileName);
    area.open();  // even an entry with an empty name needs the directory
    lookups.add(lookupName(fileName), totals.fileCount, totals);
  }
  lookups.finish(totals);
  return totals;
}

AreaTotals readListing(FileSystem& fs, const PathStarts& starts, const AreaRecord& record,
                       OpenedFile& listing, AreaNotes& notes, MeasuringStop* stop,
                       const LookupSpread& spread, HeldDirectories* held) {
  LookupPool* pool = spread.pool;
  AreaDirectory area(fs, starts, record.directory, notes, pool ? &pool->indexes() : nullptr, held);
  if (listing.directory) {
    area.offerListingDirectory(std::move(*listing.directory), record.listingPath);
  }
  ListingReader reader(fs, listing.handle.fd(), Location::listingRead, stop);
  std::string fileName;  // the entry being measured, for a failure's subject
  try {
    // Declared after the area, so the look-ups in flight end before it does.
    EntryLookups lookups(area, spread, notes);
    AreaTotals totals = countEntries(reader, area, lookups, stop, fileName);
    notes.linefeedOnly = reader.linefeedOnly();
    if (notes.namedFiles > 0 && notes.foundFiles == 0) notes.directoryEmpty = area.holdsNoNames();
    return totals;
  } catch (RunFailure& failure) {
    if (failure.location() == Location::areaFileLookup) {
      addMissingDetails(failure.subject(),
                        aboutEntry(notes.listing.subject, reader.lineNumber(), fileName));
    }
    throw;
  }
}

}  // namespace

std::optional<AreaTotals> measureArea(FileSystem& fs, const PathStarts& starts,
                                      const AreaRecord& record, AreaNotes* notes,
                                      MeasuringStop* stop, const LookupSpread& lookups,
                                      HeldDirectories* held) {
  AreaNotes ownNotes;
  AreaNotes& noted = notes ? *notes : ownNotes;
  // The listing's directory is kept: it is most often the area's own.
  std::optional<OpenedFile> listing = openExistingForReading(
      fs, starts, record.listingPath, Location::listingLookup, Location::listingOpen,
      EmptyFile::notOpened, &noted.listing, OpeningWalk{held, true});
  if (!listing) return std::nullopt;

  try {
    AreaTotals totals = readListing(fs, starts, record, *listing, noted, stop, lookups, held);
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
