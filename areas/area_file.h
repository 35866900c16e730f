#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "areas/area_record.h"
#include "dos/errors.h"
#include "dos/locations.h"
#include "dos/path_starts.h"
#include "platform/file_system.h"
#include "settings/run_settings.h"

namespace kembrix {

enum class PassResult { listed, skipped, end };

// The BBS's area database (mwork\farea.dat), read only, one 1280-byte record
// per pass. Owns the open database from open() to close(). The database is
// opened whatever its length, so one that cannot be read is a failure even
// when it is empty; a missing one, or a FIFO or device in its place, is not
// kept open and reads as a file of length 0.
//
// Every read names its offset; bytes beyond the end read as NUL. The
// end-of-file indication is set by a read that came back short and cleared by
// one that came back whole, so atEnd() tells how the latest read went.
//
// `fs` must outlive the object, and so must the PathStarts given to open()
// while open() runs (nothing of it is kept). The destructor closes a
// database still open, quietly. A failure names the database's DOS and host
// paths.
//
// A reader made with `recordsPerRead` above 1 reads that many records at a
// time into a block it keeps, and takes each field, and whether the file
// reaches a byte, from the block while it holds them: one call for many
// records, with every pass, field and end indication as the field by field
// reads give on a file that does not change meanwhile. A failure then names
// the location of the field whose read needed the block. For a reader whose
// records and failures another reader checks again (the workers measuring
// ahead of the run).
class AreaFile {
 public:
  explicit AreaFile(FileSystem& fs, std::size_t recordsPerRead = 1)
      : fs_(fs), recordsPerRead_(recordsPerRead) {}

  // Paths start where `starts` says; a failure names the database's path.
  void open(const RunSettings& settings, const PathStarts& starts);
  // One pass on the record at hand; `record` is filled on `listed` only.
  PassResult next(std::int16_t levelLimit, AreaRecord& record);
  bool atEnd() const { return atEnd_; }
  // Whether open() found the database's name; its paths either way.
  bool exists() const { return exists_; }
  // Whether what open() found there is a regular file, which alone is read:
  // a device, FIFO or socket in its place holds no record.
  bool isRegularFile() const { return file_.has_value(); }
  const FailureSubject& paths() const { return subject_; }
  // Closes the database, reporting the host's refusal.
  void close();

  static constexpr std::uint64_t kRecordSize = 1280;

 private:
  void readAt(std::uint64_t offset, char* buffer, std::size_t count, Location location);
  // The bytes from `offset`, up to `count`, that the block holds, reading
  // the block that starts with the record at `offset` when it does not.
  std::size_t copyFromBlock(std::uint64_t offset, char* buffer, std::size_t count,
                            Location location);
  // Whether the file's length is at most `bytes`.
  bool endsBy(std::uint64_t bytes);
  std::uint64_t length();

  FileSystem& fs_;
  const std::size_t recordsPerRead_;
  std::optional<FileHandle> file_;
  // What the latest block read gave: the bytes from blockStart_; fewer
  // than asked when the file ended within them. Empty before the first.
  std::vector<char> block_;
  std::uint64_t blockStart_ = 0;
  bool blockRead_ = false;
  bool blockShort_ = false;
  FailureSubject subject_;  // the database's paths, for a failure of a later call
  std::uint64_t index_ = 0;
  bool atEnd_ = false;
  bool exists_ = false;
};

}  // namespace kembrix
