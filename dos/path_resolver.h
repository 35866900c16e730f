#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/directory_index.h"
#include "dos/dos_path.h"
#include "dos/errors.h"
#include "dos/path_starts.h"
#include "platform/file_system.h"
#include "platform/mutex.h"

namespace kembrix {

// An open directory of the host, walked into from a DOS path, and the names
// it holds once a search without regard to case was needed. The index is read
// at most once in the life of the object, so code that keeps one
// HostDirectory for an area reads that directory at most once per area.
// It also knows its host path as walked ("" for the current directory), so a
// failure below it can say where on the host the look-up stopped.
//
// One HostDirectory is used by one thread, unless its index is shared
// (shareIndexes): then any number of threads may call find, findItself and
// openSubdirectory on it at once, the index comes from the run's
// SharedIndexes (read once for every area that names the directory), and
// the directories opened below it share theirs the same way.
// How symbolic links among the directories of a path are taken: followed
// like any name (reads), or only when root or the run's own user owns them
// (the way to the one file a run writes), so that another user who may
// write a directory on the way cannot send the write elsewhere.
enum class LinksOnTheWay { followed, trustedOnly };

class HostDirectory {
 public:
  struct Entry {
    std::string hostName;
    FileInfo info;
  };

  // Takes ownership of `handle`; an unowned one (the current directory) is
  // given as a plain descriptor. A directory handle closes quietly: one that
  // fails to close loses no data.
  HostDirectory(FileSystem& fs, FileHandle handle, std::string hostPath);
  HostDirectory(FileSystem& fs, int unownedFd, std::string hostPath = "");

  int fd() const { return handle_.isOpen() ? handle_.fd() : unownedFd_; }
  const std::string& hostPath() const { return hostPath_; }
  // The host path of a name inside this directory.
  std::string hostPathOf(const std::string& name) const;

  // Finds the name that a DOS name stands for: its exact bytes, then its
  // UTF-8 form, then a name equal without regard to the case of A-Z (the
  // first in byte order). No match is a value, not a failure; a refusal of
  // the host throws RunFailure at `location`.
  std::optional<Entry> find(const std::string& dosName, Location location);
  // The same look-up, but the entry is the name itself: a symbolic link
  // found is reported as `other`, never followed.
  std::optional<Entry> findItself(const std::string& dosName, Location location);

  // Whether the directory holds no name at all, from its index (read now
  // if no search has read it yet; a refusal throws RunFailure at `location`).
  bool holdsNoNames(Location location);

  // Takes this directory's index from `indexes` from now on, for use from
  // several threads; `indexes` must outlive the object.
  void shareIndexes(SharedIndexes& indexes);

  // Another handle of this directory for a walk that ends here, without
  // owning the descriptor (the owner must outlive it), sharing this
  // directory's indexes when it shares them.
  HostDirectory borrowed() const;

  // Opens the directory `dosName` names inside this one. Missing or not a
  // directory throws 76 ("path not found"), other refusals their own number.
  // With LinksOnTheWay::trustedOnly a symbolic link there that neither root
  // nor the run's user owns throws 75, naming the link, its owner and the
  // fix, and nothing is opened through it.
  HostDirectory openSubdirectory(const std::string& dosName, Location location,
                                 LinksOnTheWay links = LinksOnTheWay::followed);

 private:
  // Tries `probe` on the exact bytes, then on the UTF-8 form, then on the
  // name the case-insensitive index gives; the first found result wins.
  template <typename Probe>
  auto resolve(const std::string& dosName, Location location, Probe probe)
      -> decltype(probe(dosName));
  std::optional<std::string> searchIgnoringCase(const std::string& dosName, Location location);
  // This directory's index, read at the first call that succeeds; a read
  // that fails throws RunFailure at `location`.
  const DirectoryIndex& index(Location location);
  // The shared index's claim, made now if no user has made it.
  SharedIndexes::Hold& sharedHold();
  std::optional<Entry> statName(const std::string& name, Location location, bool followLinks);
  std::vector<std::string> readNames(Location location);
  std::optional<HostDirectory> openBelow(const std::string& name, Location location,
                                         LinksOnTheWay links);
  std::optional<FileInfo> trustedEntry(const std::string& name, Location location);
  bool indexRead() const;

  // This directory's claim on a shared index, and whether this directory
  // has needed it yet (each user of a directory looks up exact names first
  // until it needs the index itself, as with an index of its own). The
  // claim is made at that first need, not when the directory is opened: a
  // board whose names match exactly never takes the run-wide lock for it.
  struct Shared {
    SharedIndexes* indexes = nullptr;
    // Held while the first user makes the claim; the claim is not changed
    // after that until the directory goes, and its index() may be called
    // from any thread.
    Mutex claiming;
    SharedIndexes::Hold hold;
    std::atomic<bool> indexRead{false};
    // The index once this directory has it, kept alive by `hold`: later
    // searches take no lock.
    std::atomic<const DirectoryIndex*> index{nullptr};
  };

  FileSystem* fs_;
  FileHandle handle_;   // the descriptor when this object owns it
  int unownedFd_ = -1;  // the descriptor when it does not (the current directory)
  std::string hostPath_;
  bool indexRead_ = false;
  std::optional<DirectoryIndex> index_;  // an index of its own, when not shared
  std::unique_ptr<Shared> shared_;
};

// Joins a host directory path and a name ("" is the current directory).
std::string joinHostPath(const std::string& directory, const std::string& name);

// Opens the start directory of a path as `starts` decides: the current
// directory, the host root or a drive's directory. A drive directory that
// is missing (or not a directory) throws 76 about the drive line.
HostDirectory openStartDirectory(FileSystem& fs, const PathStarts& starts, const DosPath& path,
                                 Location location);

// The directories that many paths of a run walk to or through (the BBS
// root, FILES, a directory that holds every area's listing), held open for
// the run so that each path's walk starts at the deepest of them it names,
// instead of at its start. Every directory on the way is held; the last
// directory of a walk is held once a second walk has reached it, and until
// then opened for its walk alone, so that a thousand areas of a directory
// each do not hold a thousand handles.
//
// Ownership and lifetimes: owns the handles it holds (at most a few dozen;
// beyond that walks are made in full), and the indexes they share. `fs`
// must outlive it, and it must outlive every directory a walk borrowed
// from it; walks through another file system do not use it. Safe to use
// from several threads at once; the held directories share their indexes,
// so a name matched without regard to case is read once per run.
class HeldDirectories {
 public:
  explicit HeldDirectories(FileSystem& fs) : fs_(fs) {}
  HeldDirectories(const HeldDirectories&) = delete;
  HeldDirectories& operator=(const HeldDirectories&) = delete;

  FileSystem& fileSystem() const { return fs_; }
  // The held directory `key` names, if any.
  std::shared_ptr<HostDirectory> find(const std::string& key) const;
  // Holds `dir` under `key` unless the run holds enough already; the one
  // held under `key` from now on (another thread's may have come first).
  std::shared_ptr<HostDirectory> hold(const std::string& key, HostDirectory dir);
  // The last directory of a walk, just opened: held under `key` when a walk
  // reached it before and the run holds few enough, and then the one held
  // under `key`; otherwise nullptr, and `dir` stays the caller's.
  std::shared_ptr<HostDirectory> holdIfWalkedBefore(const std::string& key, HostDirectory& dir);
  // Directories held now.
  std::size_t count() const;

 private:
  std::shared_ptr<HostDirectory> heldUnder(const std::string& key) const KEMBRIX_REQUIRES(mutex_);

  FileSystem& fs_;
  SharedIndexes indexes_;

  mutable Mutex mutex_;
  std::vector<std::pair<std::string, std::shared_ptr<HostDirectory>>> held_
      KEMBRIX_GUARDED_BY(mutex_);
  // The keys of the last directories of recent walks not held, newest last.
  std::deque<std::string> walkedOnce_ KEMBRIX_GUARDED_BY(mutex_);
};

// Opens the first `count` components of `path` as directories. A failure
// carries the host path where the walk stopped and the path's drive start.
// With `held` (of the same file system), the walk starts at the deepest
// directory on the way that the run holds, and holds the ones it opens on
// the way: the same directory, the same failures, fewer host calls. The
// directory returned may then be borrowed from `held`, which must outlive
// it.
HostDirectory openDirectories(FileSystem& fs, const PathStarts& starts, const DosPath& path,
                              std::size_t count, Location location,
                              LinksOnTheWay links = LinksOnTheWay::followed,
                              HeldDirectories* held = nullptr);

// A file path taken apart: its directory open, its last name looked up.
struct FileLookup {
  HostDirectory directory;
  std::string dosName;                        // last component as the path gives it
  std::optional<HostDirectory::Entry> entry;  // empty when the name does not exist
  FailureSubject subject;                     // the DOS path, its start and the file's host path
};

// How the last name of a path is looked up: following a symbolic link, or
// taking the name itself. `itself` is for the file a run writes: the
// directories on the way to it are then walked with
// LinksOnTheWay::trustedOnly.
enum class LastName { followed, itself };

// Looks up the file a DOS path names. An empty name or one holding "*" or "?"
// throws 64; a missing directory on the way throws 76. Every failure carries
// the DOS path as given.
FileLookup lookUpFile(FileSystem& fs, const PathStarts& starts, std::string_view dosText,
                      Location location, LastName lastName = LastName::followed,
                      HeldDirectories* held = nullptr);

// An existing regular file opened for reading, and the directory it was
// found in when the caller asked to keep it (EmptyFile's caller may walk
// there again: an area's listing sits in the area's directory).
struct OpenedFile {
  FileHandle handle;
  std::optional<HostDirectory> directory;
};

// How openExistingForReading walks: from held directories, and whether it
// keeps the file's directory open in the OpenedFile.
struct OpeningWalk {
  HeldDirectories* held = nullptr;
  bool keepDirectory = false;
};

// Whether a file of length 0 is opened at all.
enum class EmptyFile { notOpened, opened };

// What a look-up found, for the diagnostics: the path's subject (its host
// path) and whether the name was there, also when nothing was opened.
struct LookedUp {
  FailureSubject subject;
  bool found = false;
};

// Opens an existing regular file for reading. Missing is a value (none): a
// name not there at the look-up, or gone by the open. With
// EmptyFile::notOpened a file the look-up finds empty is not opened at all.
// A FIFO, socket or device has no length: it is opened without waiting (so
// it can never stop the run), found out by fstat on the descriptor, and
// taken as none. A directory in its place is a refusal (75), as on the BBS's
// own system. `info` is what fstat on the open descriptor said. When `about`
// is given it receives what the look-up found.
std::optional<OpenedFile> openExistingForReading(FileSystem& fs, const PathStarts& starts,
                                                 std::string_view dosText, Location lookupLocation,
                                                 Location openLocation,
                                                 EmptyFile empty = EmptyFile::notOpened,
                                                 LookedUp* about = nullptr,
                                                 const OpeningWalk& walk = {});

// The DOS name rule, the one place that decides error 64 for a name: a name
// holding "*" or "?" is refused, and so is an empty one unless `empty`
// allows it (an empty entry of a listing names nothing, which is no error).
// The failure names `dosPath` (when given) and the reason in words; nothing
// is built for a name that passes, since every entry of a listing is checked.
enum class EmptyName { refused, allowed };
void requireValidName(std::string_view name, Location location,
                      EmptyName empty = EmptyName::refused, std::string_view dosPath = {});

// The reasons of a bad name, in words.
inline constexpr char kWildcardReason[] = "the name holds \"*\" or \"?\"";
inline constexpr char kEmptyNameReason[] = "the name is empty";

}  // namespace kembrix
