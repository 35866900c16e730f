#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "areas/measure_area.h"
#include "dos/path_resolver.h"
#include "platform/file_system.h"
#include "platform/mutex.h"

namespace kembrix {

// What the look-up of one entry's name found.
struct EntryFound {
  std::uint64_t length = 0;  // the regular file's length; 0 for anything else
  bool named = false;        // the entry names a file (its name is not empty)
  bool found = false;        // the name exists
};

// The directory of one area while the area is measured: opened at the first
// entry line (a listing of continuation lines only never needs it), read at
// most once, and the sub-directories that entries name through a separator
// ("S\F00001.ZIP") kept open and indexed once for the area like the
// directory itself, a few at a time.
//
// Ownership and lifetimes: owns the open directories and its own copy of
// the directory's DOS path; `fs`, `starts` and `notes` must outlive it. open() fills the notes of
// the directory and is for one thread. With shared indexes, lookUp may then be called from any
// number of threads at once; without, from one.
class AreaDirectory {
 public:
  // With `held`, the directory is walked to from the run's held directories.
  AreaDirectory(FileSystem& fs, const PathStarts& starts, std::string directory, AreaNotes& notes,
                SharedIndexes* sharedIndexes = nullptr, HeldDirectories* held = nullptr);

  // The directory the area's listing was found in, at the DOS path
  // `listingPath`: when the area's directory is that very path, open()
  // takes it instead of walking there again.
  void offerListingDirectory(HostDirectory listingDirectory, const std::string& listingPath);

  // Opens the area's directory, once. Throws RunFailure (76 when missing)
  // about the directory.
  void open();

  // Looks up the file an entry names: the directory must be open. An empty
  // name is no file. Throws RunFailure about the entry's DOS path for a
  // refusal of the host.
  EntryFound lookUp(const std::string& entryName);

  // Whether the open directory holds no name at all. Asked when none of the
  // names looked up exists, so the index those misses read answers it.
  bool holdsNoNames();

 private:
  EntryFound lookUpBelow(const std::string& entryName);
  std::shared_ptr<HostDirectory> subdirectory(const DosPath& name);

  FileSystem& fs_;
  const PathStarts& starts_;
  const std::string directory_;  // the area's directory, in DOS form
  AreaNotes& notes_;
  SharedIndexes* sharedIndexes_;
  HeldDirectories* held_;
  std::optional<HostDirectory> dir_;
  std::optional<HostDirectory> offered_;  // the listing's, until open()
  DosPath offeredPath_;                   // the DOS path of the offered directory

  Mutex subdirectoriesMutex_;
  // DOS spelling of the directories on the way -> the directory, oldest first.
  std::deque<std::pair<std::string, std::shared_ptr<HostDirectory>>> subdirectories_
      KEMBRIX_GUARDED_BY(subdirectoriesMutex_);
};

}  // namespace kembrix
