#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/mutex.h"

namespace kembrix {

// The names of one host directory, indexed for a search without regard to
// the case of A-Z. Built once from a directory read and never changed, so
// any number of threads may search it at once. It holds the names' bytes
// in one block and eight bytes more per name: the index of each directory
// in flight lives on some thread's heap, and a run measures many at once.
class DirectoryIndex {
 public:
  explicit DirectoryIndex(std::vector<std::string> names);

  // The host name a DOS name stands for: its exact bytes, then its exact
  // UTF-8 form, then the first name in byte order equal to either without
  // regard to case. None when nothing matches.
  std::optional<std::string> search(const std::string& dosName) const;
  // Whether the directory held no name at all.
  bool empty() const { return entries_.empty(); }

 private:
  // Where a name's bytes are in bytes_.
  struct Entry {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
  };
  struct Match {
    std::optional<std::string_view> name;
    bool exact = false;
  };
  std::string_view nameOf(const Entry& entry) const;
  // The name a spelling stands for: itself when present, else the first name
  // in byte order equal to it without regard to case.
  Match matchOf(std::string_view spelling) const;

  std::string bytes_;  // every name, one after another
  // Ordered by the names with A-Z folded to a-z, then by their bytes, so
  // the names equal without regard to case lie together, the first in byte
  // order first.
  std::vector<Entry> entries_;
};

// The directory indexes of a run whose areas are measured on several
// threads: one index per host directory, built by the first thread that
// needs it while the others wait, and shared by every area that names the
// directory. An index lives while an area holds it, and the latest one let
// go is kept a little longer, since the next area often names the same
// directory; so the memory held is that of the directories in flight.
//
// Directories are told apart by their host path as walked: one reached by
// two different paths is indexed twice, which costs time, never a wrong
// answer. Every member is safe to call from several threads.
class SharedIndexes {
 private:
  struct Slot;

 public:
  // One area's claim on the index of one directory; the index is built at
  // the first index() call of any holder. Movable; letting go of the last
  // claim frees the index (after the one kept).
  class Hold {
   public:
    Hold() = default;
    Hold(Hold&& other) noexcept;
    Hold& operator=(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold();

    // Whether this is a claim (a default one is none).
    bool holds() const { return owner_ != nullptr; }

    // The index, read through `readNames` when no holder has built it yet.
    // What `readNames` throws passes through and leaves the index unbuilt.
    const DirectoryIndex& index(const std::function<std::vector<std::string>()>& readNames);

   private:
    friend class SharedIndexes;
    Hold(SharedIndexes* owner, std::string hostPath, std::shared_ptr<Slot> slot);
    void release();

    SharedIndexes* owner_ = nullptr;
    std::string hostPath_;
    std::shared_ptr<Slot> slot_;
  };

  SharedIndexes() = default;
  SharedIndexes(const SharedIndexes&) = delete;
  SharedIndexes& operator=(const SharedIndexes&) = delete;

  // A claim on the index of the directory at `hostPath`.
  Hold hold(const std::string& hostPath);

  // How often the calling thread has waited for an index that another
  // thread was building: a wait on this program, not on the storage.
  static std::uint64_t waitsOfThisThread();

  // Indexes built so far, and indexes held or kept right now (for tests).
  std::size_t built() const;
  std::size_t alive() const;

 private:
  struct Slot {
    Mutex mutex;
    std::shared_ptr<const DirectoryIndex> index KEMBRIX_GUARDED_BY(mutex);
  };
  struct Claims {
    std::shared_ptr<Slot> slot;
    std::size_t holders = 0;
    std::uint64_t releasedAt = 0;  // when the last holder let go
  };
  void release(const std::string& hostPath) KEMBRIX_EXCLUDES(mutex_);

  void noteBuilt() KEMBRIX_EXCLUDES(mutex_);

  mutable Mutex mutex_;
  std::unordered_map<std::string, Claims> claims_ KEMBRIX_GUARDED_BY(mutex_);
  std::uint64_t releases_ KEMBRIX_GUARDED_BY(mutex_) = 0;
  std::size_t built_ KEMBRIX_GUARDED_BY(mutex_) = 0;
};

}  // namespace kembrix
