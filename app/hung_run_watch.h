#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <string>
#include <thread>

#include "platform/diagnostic_channel.h"
#include "platform/file_system.h"
#include "platform/mutex.h"

namespace kembrix {

// The run's file system, passing every call on, that keeps the one new file
// a run has created (its directory's handle and name) until it is renamed
// into place or removed. removeNewFile() lets another thread remove it while
// the run's own thread is stuck in a host call: the directory handle stays
// open for as long as the run holds it, and the run holds it until its new
// file is gone or in place. Safe to call from several threads; `target`
// must outlive it.
class NewFileTracker : public FileSystem {
 public:
  // Where the new file is.
  enum class State { none, written, beingPlaced };

  explicit NewFileTracker(FileSystem& target) : target_(target) {}

  // Removes the new file, if one is being written, and says what it found.
  // A file being renamed into place is left to the rename.
  State removeNewFile();
  // Whether any thread of the run is inside a host call now.
  bool inHostCall() const;

  int currentDirectory() override { return target_.currentDirectory(); }
  std::uint32_t runUser() override { return target_.runUser(); }
  HostResult<LockHolders> lockHoldersOf(const FileInfo& file) override;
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

 private:
  bool isNewFile(int dir, const std::string& name) const KEMBRIX_REQUIRES(mutex_);
  // The calls in progress are counted in slots, each on a cache line of
  // its own, one per thread (threads beyond kCallSlots share them): every
  // look-up of every worker passes here, and one shared counter would
  // bounce between their processors at each one.
  struct alignas(64) CallSlot {
    std::atomic<int> inFlight{0};
  };
  static constexpr std::size_t kCallSlots = 32;
  static std::size_t slotOfThisThread();

  template <typename Call>
  auto counted(Call call) {
    std::atomic<int>& inFlight = slots_[slotOfThisThread()].inFlight;
    inFlight.fetch_add(1, std::memory_order_relaxed);
    auto result = call();
    inFlight.fetch_sub(1, std::memory_order_relaxed);
    return result;
  }

  FileSystem& target_;
  std::array<CallSlot, kCallSlots> slots_;
  mutable Mutex mutex_;
  State state_ KEMBRIX_GUARDED_BY(mutex_) = State::none;
  int directory_ KEMBRIX_GUARDED_BY(mutex_) = -1;
  std::string name_ KEMBRIX_GUARDED_BY(mutex_);
};

// Ends a run that a break or terminating signal asked to stop but that does
// not stop, because a thread of it is stuck in a host call (a share that
// stopped answering, a file system whose calls sleep): the walk itself, or a
// worker that the walk, having taken the break, waits for. A thread of its
// own looks every few milliseconds; a run still going kGraceTime after the
// break came, while a host call is in progress, cannot end by itself. The
// watch then leaves the stuck call behind: it removes the run's new file
// through the tracker, restores the terminal, writes the stop line on
// standard error and ends the process with status 0, so yesterday's list
// stays as it was. The host may hold the ending process until the stuck
// call returns; the program's caller is let go first (releaseCaller in
// platform/caller_relay.h) and has the status at once.
//
// A run that ends by itself calls finish() (the destructor does too); the
// hooks, the tracker and the channel must outlive the watch.
class HungRunWatch {
 public:
  struct Hooks {
    // A break came during the run: one waiting, or one the run has taken
    // and should be ending on by now.
    std::function<bool()> breakCame;
    std::function<std::string()> whatStopped;  // "SIGTERM", for the stop line
    std::function<void()> restoreTerminal;     // echo and cursor back, as at closing
    std::function<void()> endProcess;          // lets the caller go, exits with 0; never returns
  };

  static constexpr std::chrono::milliseconds kGraceTime{200};
  static constexpr std::chrono::milliseconds kLookEvery{20};

  // Starts the watching thread; throws std::system_error when no thread can
  // be had (the run then goes on without the watch).
  HungRunWatch(NewFileTracker& tracker, DiagnosticChannel& standardError, Hooks hooks);
  ~HungRunWatch();
  HungRunWatch(const HungRunWatch&) = delete;
  HungRunWatch& operator=(const HungRunWatch&) = delete;

  void finish();

 private:
  void watch();
  void abandonTheRun();

  NewFileTracker& tracker_;
  DiagnosticChannel& standardError_;
  Hooks hooks_;
  Mutex mutex_;
  std::condition_variable wake_;
  bool finished_ KEMBRIX_GUARDED_BY(mutex_) = false;
  std::thread thread_;  // last: started once everything above is set
};

}  // namespace kembrix
