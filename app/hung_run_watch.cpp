/*
 * Passes file system calls on to a target while keeping two things another thread can consult: how
 * many calls are in progress, and which new file exists but is not yet in place. A watching thread
 * wakes at short intervals and, once a break is old enough and a call is still in progress, asks
 * the tracker to remove that file, then reports and ends the process. The run's threads and the
 * watch meet in the tracker's mutex and atomic counters; the watch's own mutex guards only its
 * finish flag.
 */
#include "app/hung_run_watch.h"

namespace kembrix {

// A thread draws its number at its first counted call and keeps it for life. Numbers wrap at
// kCallSlots: the 33rd thread draws 32, and 32 % 32 puts it in slot 0 beside the first.
std::size_t NewFileTracker::slotOfThisThread() {
  static std::atomic<std::size_t> nextSlot{0};
  thread_local const std::size_t slot =
      nextSlot.fetch_add(1, std::memory_order_relaxed) % kCallSlots;
  return slot;
}

// The slots are read one after another without a lock, so the answer is a momentary look, not a
// snapshot: calls may start or return during the scan.
bool NewFileTracker::inHostCall() const {
  for (const CallSlot& slot : slots_) {
    if (slot.inFlight.load(std::memory_order_relaxed) > 0) return true;
  }
  return false;
}

// The state is tested first because directory_ and name_ keep their old values after the file is
// gone.
bool NewFileTracker::isNewFile(int dir, const std::string& name) const {
  return state_ != State::none && dir == directory_ && name == name_;
}

NewFileTracker::State NewFileTracker::removeNewFile() {
  MutexLock lock(mutex_);
  if (state_ == State::written) {
    // Nothing more can be done about a refusal: the process ends next.
    static_cast<void>(target_.removeAt(directory_, name_));
    state_ = State::none;
    // Reports the state as found, although state_ is already none by now.
    return State::written;
  }
  return state_;
}

HostResult<OpenedDescriptor> NewFileTracker::createExclusive(int dir, const std::string& name) {
  // Called without the mutex, so a creation that hangs cannot block removeNewFile(); the file is
  // recorded only once the call has succeeded.
  HostResult<OpenedDescriptor> created =
      counted([&] { return target_.createExclusive(dir, name); });
  if (created.ok()) {
    MutexLock lock(mutex_);
    state_ = State::written;
    directory_ = dir;
    name_ = name;
  }
  return created;
}

HostStatus NewFileTracker::renameAt(int dir, const std::string& from, const std::string& to) {
  {
    MutexLock lock(mutex_);
    // From here the rename decides: the new file is never removed under it.
    if (isNewFile(dir, from)) state_ = State::beingPlaced;
  }
  // The mutex is free during the rename, so removeNewFile() can answer beingPlaced at once instead
  // of waiting for a stuck call.
  HostStatus renamed = counted([&] { return target_.renameAt(dir, from, to); });
  MutexLock lock(mutex_);
  // A failed rename leaves the file under its old name, so it becomes removable again.
  if (isNewFile(dir, from)) state_ = renamed.ok() ? State::none : State::written;
  return renamed;
}

HostStatus NewFileTracker::removeAt(int dir, const std::string& name) {
  MutexLock lock(mutex_);
  if (isNewFile(dir, name)) {
    // Removed while the lock is held, so the watch cannot remove it twice.
    HostStatus removed = counted([&] { return target_.removeAt(dir, name); });
    // A file already missing counts as removed; after another error the record stays, so a later
    // removal can still find it.
    if (removed.ok() || removed.error == HostError::notFound) state_ = State::none;
    return removed;
  }
  // Other files need no tracking, and a hang while removing one must not keep the mutex from the
  // watch.
  lock.unlock();
  return counted([&] { return target_.removeAt(dir, name); });
}

HostResult<LockHolders> NewFileTracker::lockHoldersOf(const FileInfo& file) {
  return counted([&] { return target_.lockHoldersOf(file); });
}
HostResult<int> NewFileTracker::openDirectory(int dir, const std::string& name) {
  return counted([&] { return target_.openDirectory(dir, name); });
}
HostResult<FileInfo> NewFileTracker::statAt(int dir, const std::string& name) {
  return counted([&] { return target_.statAt(dir, name); });
}
HostResult<FileInfo> NewFileTracker::statEntryAt(int dir, const std::string& name) {
  return counted([&] { return target_.statEntryAt(dir, name); });
}
HostResult<std::vector<std::string>> NewFileTracker::readDirectory(int dir) {
  return counted([&] { return target_.readDirectory(dir); });
}
HostResult<OpenedDescriptor> NewFileTracker::openForReading(int dir, const std::string& name) {
  return counted([&] { return target_.openForReading(dir, name); });
}
HostStatus NewFileTracker::checkWritable(int dir, const std::string& name) {
  return counted([&] { return target_.checkWritable(dir, name); });
}
HostStatus NewFileTracker::lockExclusive(int fd) {
  return counted([&] { return target_.lockExclusive(fd); });
}
HostStatus NewFileTracker::giveOwnership(int fd, const FileOwnership* like) {
  return counted([&] { return target_.giveOwnership(fd, like); });
}
HostStatus NewFileTracker::syncFile(int fd) {
  return counted([&] { return target_.syncFile(fd); });
}
HostStatus NewFileTracker::syncDirectory(int dir) {
  return counted([&] { return target_.syncDirectory(dir); });
}
HostResult<FileInfo> NewFileTracker::statOpen(int fd) {
  return counted([&] { return target_.statOpen(fd); });
}
HostResult<std::size_t> NewFileTracker::readAt(int fd, std::uint64_t offset,
                                               std::span<char> buffer) {
  return counted([&] { return target_.readAt(fd, offset, buffer); });
}
HostResult<std::size_t> NewFileTracker::read(int fd, std::span<char> buffer) {
  return counted([&] { return target_.read(fd, buffer); });
}
HostResult<std::size_t> NewFileTracker::write(int fd, std::span<const char> data) {
  return counted([&] { return target_.write(fd, data); });
}
HostStatus NewFileTracker::close(int fd) {
  return counted([&] { return target_.close(fd); });
}

HungRunWatch::HungRunWatch(NewFileTracker& tracker, DiagnosticChannel& standardError, Hooks hooks)
    : tracker_(tracker),
      standardError_(standardError),
      hooks_(std::move(hooks)),
      thread_([this] { watch(); }) {}

HungRunWatch::~HungRunWatch() { finish(); }

// May be called repeatedly: after the first join the thread is no longer joinable, so the
// destructor's call does nothing more.
void HungRunWatch::finish() {
  {
    MutexLock lock(mutex_);
    finished_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void HungRunWatch::watch() {
  using Clock = std::chrono::steady_clock;
  // When the break was first seen; a plain time and a flag, since
  // GCC 12 at -O2 takes an optional's time as used uninitialized here.
  Clock::time_point seen{};
  bool seeing = false;
  MutexLock lock(mutex_);
  while (!finished_) {
    lock.waitFor(wake_, kLookEvery);
    if (finished_) return;
    // A break comes during a pause or a tone too, which end by themselves:
    // only a run inside a host call is stuck.
    if (!hooks_.breakCame()) continue;
    const Clock::time_point now = Clock::now();
    if (!seeing) {
      seen = now;
      seeing = true;
    }
    // The grace time runs from the look that first saw the break, not from the signal itself. With
    // looks 20 ms apart, the 200 ms are up about ten looks later.
    if (now - seen >= kGraceTime && tracker_.inHostCall()) {
      // Releases the mutex so that a concurrent finish() can set its flag; it then waits in join()
      // while the run is abandoned.
      lock.unlock();
      abandonTheRun();
      return;
    }
  }
}

// The order matters: endProcess comes last because nothing after it would run, and the file is
// removed first because the stop line's wording depends on the state found.
void HungRunWatch::abandonTheRun() {
  const NewFileTracker::State found = tracker_.removeNewFile();
  hooks_.restoreTerminal();
  std::string line = "kembrix: stopped by " + hooks_.whatStopped() +
                     " while a host call had not returned (a share that stopped answering?); ";
  line += found == NewFileTracker::State::beingPlaced
              ? "the new display file was being put in place, whole\n"
              : "the display file was left as it was\n";
  standardError_.send(line);
  hooks_.endProcess();
}

}  // namespace kembrix
