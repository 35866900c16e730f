#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dos/errors.h"
#include "dos/path_resolver.h"
#include "dos/path_starts.h"
#include "platform/file_system.h"

namespace kembrix {

// Where replacing a file can fail.
struct ReplaceLocations {
  Location create;     // looking up the name, checking it may be written, creating the new file
  Location lock;       // locking the new file against another run
  Location ownership;  // giving the new file the old one's owner, group and mode
  Location sync;       // putting the new file's data on the disk
  Location replace;    // renaming the new file over the old name
};

// A file written anew beside the one it replaces, put in its place whole
// only once it is complete, so that a reader of the name always finds the
// old file or the new one, never a part.
//
// begin() looks the DOS path up (the name matched without regard to case,
// never followed as a symbolic link, and the directories on the way followed
// through a link only when root or the run's user owns it) and refuses,
// before anything is written: a directory on the way missing (76); another
// user's link on the way (75); a symbolic link (even a dangling one), FIFO,
// socket, device or directory at the name (75); an old file without its
// owner's write bit, the DOS read-only attribute, for every user root
// included (75); an old file this process may not write (75; 70 on a
// read-only file system). It then creates the new file in the same
// directory under a name of its own (temporaryNameFor), readable by its
// owner only, and locks it without waiting: that lock decides which of two
// runs writes, and no user who can only read the old file or the directory
// can take it. One that another run holds refuses this run with 70, naming
// the run's process where the host tells, and changes nothing; one that a
// killed run left behind is removed first, whoever made it (asking the host
// who holds it when this run may not open it); anything else at the name is
// refused with 75, naming it, its owner and the command that removes it.
//
// commit() gives the new file the old one's owner, group and mode (those of
// a newly created file when there was none), puts its data on the disk,
// renames it over the old name in one step and then syncs the directory.
// The old file is never opened for writing: a hard link to it, or a process
// that holds it open or locked, keeps its bytes. Destroyed without a commit
// (a failure, a break), the object removes its new file: the old file stays
// byte for byte as it was, or there is still no file where there was none.
//
// Owns the new file's handle and its directory's handle from begin() until
// it is destroyed; `fs` must outlive it.
class ReplacingFile {
 public:
  static ReplacingFile begin(FileSystem& fs, const PathStarts& starts, std::string_view dosText,
                             const ReplaceLocations& locations);
  ReplacingFile(ReplacingFile&&) noexcept = default;
  ReplacingFile& operator=(ReplacingFile&&) = delete;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Never throws: the new file is removed quietly.
  ~ReplacingFile();

  // The new file, for writing.
  int fd() const { return file_.fd(); }
  // The old name's host path.
  const std::string& hostPath() const { return subject_.hostPath; }

  // Puts the new file in the old one's place. Throws RunFailure, and leaves
  // the old file as it was, when the new one cannot be completed or renamed.
  // Once renamed, the replacement stands: a directory that could not be
  // synced afterwards is returned as that refusal, for a warning, since the
  // new file is in place all the same.
  HostStatus commit();

  // The name the new file has beside the old one.
  static std::string temporaryNameFor(std::string_view dosName);

 private:
  ReplacingFile(FileSystem& fs, FileLookup lookup, const ReplaceLocations& locations,
                const HostPathRules& rules);
  void refuseUnwritableOldFile();
  void createNewFile();
  void removeLeftOverNewFile();
  void removeUnreadableLeftOver(const FileInfo& atName);
  void removeNewName(const FileInfo& atName);
  bool mayBeARunsNewFile(const FileInfo& atName);
  [[noreturn]] void refuseStrangerAtNewName(const FileInfo& atName, const std::string& why);
  [[noreturn]] void refuseHeldNewName(const FileInfo& atName, const LockHolders& holders);
  static std::string processText(const LockHolders& holders);
  template <typename T>
  [[noreturn]] void failAtNewFile(const HostResult<T>& refused, Location location);
  [[noreturn]] void failAtNewFile(HostError error, int hostCode, Location location);

  FileSystem* fs_;
  HostDirectory directory_;
  std::string targetName_;  // the old file's host name, or the DOS name for a new one
  std::string newName_;
  std::optional<FileInfo> oldFile_;
  FailureSubject subject_;
  ReplaceLocations locations_;
  HostPathRules rules_;  // the host's, for the commands a fix gives
  FileHandle file_;
  bool committed_ = false;
};

}  // namespace kembrix
