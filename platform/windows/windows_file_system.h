#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/mutex.h"
#include "platform/thread_annotations.h"

namespace kembrix {

// The host's real file system on Windows, behind the same calls as on any
// host: handles are small numbers of a table that this object owns (each
// holds one Windows handle, and a directory also its path), and every
// refusal is the HostError that the Windows error code stands for.
//
// Paths are handed to Windows in their extended form ("\\?\C:\..."), so a
// name is taken exactly as it is: "CON" or "NUL.TXT" in a listing is a file
// of that name, never a device, and no trailing dot or blank is dropped
// behind the program's back. A name holding ":" (an alternate data stream)
// names nothing, and one longer than 255 is `nameTooLong`.
//
// Every open for reading shares the file with everyone (the BBS may be
// writing a listing while it is read). A new file made by createExclusive
// is shared for reading and renaming only while its handle is open: no
// other process writes it, and a second run that meets it is refused by
// its lock (`wouldBlock`). Device and inode
// are the volume's serial number and the file's index; owner and group are
// 0 and the mode tells only whether the read-only attribute is set. Safe to
// call from several threads at once. Handles still open when the object
// goes are closed then.
//
// Windows matches letter case itself, also beyond A-Z; a name given as one
// component is taken only where it is spelled exactly as on disk, as on a
// host whose names keep their case: the resolver's A-Z rule finds any other
// spelling from the directory's names, so the name a run reports is the
// one on disk, and a small a-umlaut never finds its capital. A short 8.3
// alias finds nothing either.
//
// A directory handle reads its directory's listing (names, kinds, sizes and
// file indexes) once, at the first look-up of a name in it, and answers
// every later look-up and readDirectory from that listing: measuring a
// directory of many files costs one directory read, not one open per file.
// Links and junctions in it are still opened to learn what they reach. Once
// this process creates, renames or removes a name in that directory, its
// handle asks Windows name by name again.
class WindowsFileSystem : public FileSystem {
 public:
  // Relative names start at the process's current directory as it is now.
  WindowsFileSystem();
  // Relative names start at `baseDirectory` (a host path, UTF-8).
  explicit WindowsFileSystem(const std::string& baseDirectory);
  ~WindowsFileSystem() override;
  WindowsFileSystem(const WindowsFileSystem&) = delete;
  WindowsFileSystem& operator=(const WindowsFileSystem&) = delete;

  int currentDirectory() override { return kCurrentDirectory; }
  // Windows has no user numbers, and its symbolic links are never followed
  // at the display file's name: every file is taken as the run's own.
  std::uint32_t runUser() override { return 0; }
  // Its locks are binding and tried only on a handle: the host keeps no
  // record of them to read.
  HostResult<LockHolders> lockHoldersOf(const FileInfo&) override {
    return HostResult<LockHolders>::success(LockHolders{});
  }
  HostResult<int> openDirectory(int dir, const std::string& name) override;
  HostResult<FileInfo> statAt(int dir, const std::string& name) override;
  HostResult<FileInfo> statEntryAt(int dir, const std::string& name) override;
  HostResult<std::vector<std::string>> readDirectory(int dir) override;
  HostResult<OpenedDescriptor> openForReading(int dir, const std::string& name) override;
  HostResult<OpenedDescriptor> createExclusive(int dir, const std::string& name) override;
  HostStatus checkWritable(int dir, const std::string& name) override;
  HostStatus lockExclusive(int fd) override;
  HostStatus giveOwnership(int fd, const FileOwnership* like) override;
  HostStatus syncFile(int fd) override;
  HostStatus syncDirectory(int dir) override;
  HostStatus renameAt(int dir, const std::string& from, const std::string& to) override;
  HostStatus removeAt(int dir, const std::string& name) override;
  HostResult<FileInfo> statOpen(int fd) override;
  HostResult<std::size_t> readAt(int fd, std::uint64_t offset, std::span<char> buffer) override;
  HostResult<std::size_t> read(int fd, std::span<char> buffer) override;
  HostResult<std::size_t> write(int fd, std::span<const char> data) override;
  HostStatus close(int fd) override;

  static constexpr int kCurrentDirectory = -100;

 private:
  struct Listing;
  static HostResult<std::shared_ptr<const Listing>> readListing(const std::wstring& path);
  // A directory handle's listing, read at most once.
  struct ListingCache {
    Mutex mutex;
    bool read KEMBRIX_GUARDED_BY(mutex) = false;
    // This process changed the directory's names.
    bool changed KEMBRIX_GUARDED_BY(mutex) = false;
    // None when unreadable or changed.
    std::shared_ptr<const Listing> listing KEMBRIX_GUARDED_BY(mutex);
  };
  struct Slot {
    void* handle = nullptr;                 // a Windows HANDLE; nullptr while the slot is free
    std::wstring path;                      // a directory's path, for the names inside it
    std::shared_ptr<ListingCache> listing;  // directories only
  };

  HostResult<std::wstring> pathOf(int dir, const std::string& name);
  HostResult<FileInfo> statName(int dir, const std::string& name, bool linkItself);
  // The directory's listing, read now when `readNow` and not read before;
  // none for the current directory, one that could not be read, or one whose
  // names this process has changed.
  std::shared_ptr<const Listing> listingOf(int dir, bool readNow);
  std::shared_ptr<ListingCache> listingCacheOf(int dir);
  void noteNamesChanged(int dir);
  // Whether `name` (one component) is spelled exactly as on disk, where
  // `path` is what it reaches in the directory `dir`.
  bool spelledAsOnDisk(int dir, const std::wstring& name, const std::wstring& path);
  HostResult<std::wstring> directoryPath(int dir);
  void* handleOf(int fd);
  int adopt(void* handle, std::wstring path, bool directory = false);

  std::wstring base_;
  Mutex mutex_;
  std::vector<Slot> slots_ KEMBRIX_GUARDED_BY(mutex_);
};

}  // namespace kembrix
