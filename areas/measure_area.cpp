#include "areas/measure_area.h"

#include <limits>

#include "areas/area_directory.h"
#include "areas/listing_reader.h"
#include "areas/lookup_pool.h"
#include "dos/ascii.h"

namespace kembrix {

namespace {

// Entry lines between two looks at whether an area's look-ups should go to
// the pool.
constexpr std::int64_t kSpreadCheckEvery = 64;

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

AreaTotals readListing(FileSystem& fs, const PathStarts& starts, const AreaRecord& record,
                       OpenedFile& listing, AreaNotes& notes, MeasuringStop* stop,
                       const LookupSpread& spread) {
  AreaTotals totals;
  LookupPool* pool = spread.pool;
  AreaDirectory area(fs, starts, record.directory, notes, pool ? &pool->indexes() : nullptr);
  ListingReader reader(fs, listing.handle.fd(), Location::listingRead, stop);
  // Declared after the area, so the look-ups in flight end before it does.
  std::optional<AreaLookups> inFlight;
  if (pool && spread.always) inFlight.emplace(*pool, area);
  std::string head;
  std::string fileName;
  try {
    while (reader.nextLine(head)) {
      if (stop) stop->check();
      if (!head.empty() && head[0] == ' ') continue;  // a continuation line
      ++totals.fileCount;
      fileName = entryFileName(head);
      requireValidName(fileName, Location::areaFileLookup, EmptyName::allowed, fileName);
      area.open();  // even an entry with an empty name needs the directory
      if (pool && !inFlight && totals.fileCount % kSpreadCheckEvery == 0 &&
          pool->worthSpreading(totals.fileCount)) {
        inFlight.emplace(*pool, area);  // the rest of the entries go to the pool
      }
      if (inFlight) {
        inFlight->add(lookupName(fileName));
        continue;
      }
      const EntryFound found =
          pool ? pool->lookUpHere(area, lookupName(fileName)) : area.lookUp(lookupName(fileName));
      noteFound(found, notes);
      addLength(totals, found.length, notes);
    }
    if (inFlight) {
      // The lengths were added up batch by batch, capped the same way.
      const LookupSums sums = inFlight->finish();
      notes.namedFiles += sums.named;
      notes.foundFiles += sums.found;
      notes.byteTotalCapped = notes.byteTotalCapped || sums.capped;
      addLength(totals, sums.bytes, notes);
    }
  } catch (RunFailure& failure) {
    if (failure.location() == Location::areaFileLookup) {
      addMissingDetails(failure.subject(),
                        aboutEntry(notes.listing.subject, reader.lineNumber(), fileName));
    }
    throw;
  }
  notes.linefeedOnly = reader.linefeedOnly();
  if (notes.namedFiles > 0 && notes.foundFiles == 0) notes.directoryEmpty = area.holdsNoNames();
  return totals;
}

}  // namespace

std::optional<AreaTotals> measureArea(FileSystem& fs, const PathStarts& starts,
                                      const AreaRecord& record, AreaNotes* notes,
                                      MeasuringStop* stop, const LookupSpread& lookups) {
  AreaNotes ownNotes;
  AreaNotes& noted = notes ? *notes : ownNotes;
  std::optional<OpenedFile> listing =
      openExistingForReading(fs, starts, record.listingPath, Location::listingLookup,
                             Location::listingOpen, EmptyFile::notOpened, &noted.listing);
  if (!listing) return std::nullopt;

  try {
    AreaTotals totals = readListing(fs, starts, record, *listing, noted, stop, lookups);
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
