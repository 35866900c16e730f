#include "areas/area_lookahead.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "areas/area_file.h"
#include "areas/measure_area.h"
#include "platform/mutex.h"
#include "platform/thread_signals.h"

namespace kembrix {

namespace {

// Worker threads at most: beyond this a disk gives little more.
constexpr unsigned kMostThreads = 16;
// Threads per usable core: the workers mostly wait on the disk.
constexpr unsigned kThreadsPerCore = 2;
// Descriptors one measuring holds at its deepest: the listing, the area's
// directory, two more while walking below it and one to read a directory.
// Rounded up, so the plan never runs the run itself short.
constexpr std::size_t kDescriptorsPerWorker = 8;
// Kept aside for the run's own walk (database, display file, one measuring,
// the standard streams) with a wide margin, and the workers' database.
constexpr std::size_t kDescriptorsKeptForTheRun = 64;
// Areas claimed ahead per worker. The workers sleep while the window is
// full and are woken together once half of it is free, so on a board of
// small areas a narrow window wakes all of them every few areas; a
// measurement held waiting is a few hundred bytes.
constexpr std::size_t kWindowPerThread = 16;
// Database records the workers read at a time (40 KiB). One worker reads
// while the others wait for their next area; a call per record's field
// made that wait the most common one on a board of small areas.
constexpr std::size_t kRecordsPerRead = 32;
// Look-up threads at the start (per usable core, at most) and at most: a
// network share or a slow disk answers many requests at once.
constexpr unsigned kLeastLookupThreads = 8;
constexpr unsigned kMostLookupThreads = 256;

// The caller's file system as the workers use it: every call is passed on
// until stop(), and refused after it, so a worker gives up at its next call.
// close always goes through, so nothing stays open. Workers only read, so
// every call that would create, write, rename or remove is refused outright.
// It implements FileSystem whole: a call added there must be decided here.
class StoppableFileSystem : public FileSystem {
 public:
  explicit StoppableFileSystem(FileSystem& target) : target_(target) {}

  void stop() { stopped_.store(true, std::memory_order_relaxed); }

  int currentDirectory() override { return target_.currentDirectory(); }
  std::uint32_t runUser() override { return target_.runUser(); }
  HostResult<LockHolders> lockHoldersOf(const FileInfo&) override { return refused<LockHolders>(); }
  HostResult<int> openDirectory(int dir, const std::string& name) override {
    return stopped() ? refused<int>() : target_.openDirectory(dir, name);
  }
  HostResult<FileInfo> statAt(int dir, const std::string& name) override {
    return stopped() ? refused<FileInfo>() : target_.statAt(dir, name);
  }
  HostResult<FileInfo> statEntryAt(int dir, const std::string& name) override {
    return stopped() ? refused<FileInfo>() : target_.statEntryAt(dir, name);
  }
  HostResult<std::vector<std::string>> readDirectory(int dir) override {
    return stopped() ? refused<std::vector<std::string>>() : target_.readDirectory(dir);
  }
  HostResult<OpenedDescriptor> openForReading(int dir, const std::string& name) override {
    return stopped() ? refused<OpenedDescriptor>() : target_.openForReading(dir, name);
  }
  HostResult<OpenedDescriptor> createExclusive(int, const std::string&) override {
    return refused<OpenedDescriptor>();
  }
  HostStatus checkWritable(int, const std::string&) override { return refused<Done>(); }
  HostStatus lockExclusive(int) override { return refused<Done>(); }
  HostStatus giveOwnership(int, const FileOwnership*) override { return refused<Done>(); }
  HostStatus syncFile(int) override { return refused<Done>(); }
  HostStatus syncDirectory(int) override { return refused<Done>(); }
  HostStatus renameAt(int, const std::string&, const std::string&) override {
    return refused<Done>();
  }
  HostStatus removeAt(int, const std::string&) override { return refused<Done>(); }
  HostResult<FileInfo> statOpen(int fd) override {
    return stopped() ? refused<FileInfo>() : target_.statOpen(fd);
  }
  HostResult<std::size_t> readAt(int fd, std::uint64_t offset, std::span<char> buffer) override {
    return stopped() ? refused<std::size_t>() : target_.readAt(fd, offset, buffer);
  }
  HostResult<std::size_t> read(int fd, std::span<char> buffer) override {
    return stopped() ? refused<std::size_t>() : target_.read(fd, buffer);
  }
  HostResult<std::size_t> write(int, std::span<const char>) override {
    return refused<std::size_t>();
  }
  HostStatus close(int fd) override { return target_.close(fd); }

 private:
  bool stopped() const { return stopped_.load(std::memory_order_relaxed); }
  template <typename T>
  static HostResult<T> refused() {
    return HostResult<T>::failure(HostError::cancelled);
  }

  FileSystem& target_;
  std::atomic<bool> stopped_{false};
};

// The fields measuring reads: equal ones measure alike.
bool sameArea(const AreaRecord& a, const AreaRecord& b) {
  return a.number == b.number && a.directory == b.directory && a.listingPath == b.listingPath;
}

// How long the caller waits for a worker before it asks whether to stop: a
// worker may be in the middle of a huge area.
constexpr std::chrono::milliseconds kStopPoll{50};

// Measures one listed area; a failure is told which area it happened in.
AreaMeasurement measureOn(FileSystem& fs, const PathStarts& starts, const AreaRecord& record,
                          HeldDirectories& held, MeasuringStop* stop = nullptr,
                          const LookupSpread& lookups = {}) {
  AreaMeasurement measurement;
  try {
    measurement.totals = measureArea(fs, starts, record, &measurement.notes, stop, lookups, &held);
  } catch (RunFailure& failure) {
    FailureSubject area;
    area.areaNumber = record.number;
    area.areaName = record.name;
    addMissingDetails(failure.subject(), area);
    throw;
  }
  return measurement;
}

}  // namespace

LookaheadPlan lookaheadPlanFor(const HostCapacity& capacity) {
  if (capacity.addressSpaceLimited) return LookaheadPlan::oneThread();
  const std::size_t spare = capacity.spareDescriptors > kDescriptorsKeptForTheRun
                                ? capacity.spareDescriptors - kDescriptorsKeptForTheRun
                                : 0;
  const std::size_t wanted = std::min<std::size_t>(
      kMostThreads, static_cast<std::size_t>(std::max(1U, capacity.cores)) * kThreadsPerCore);
  const std::size_t threads = std::min(wanted, spare / kDescriptorsPerWorker);
  if (threads == 0) return LookaheadPlan::oneThread();
  const LookupBounds lookups{std::min(kLeastLookupThreads, std::max(1U, capacity.cores)),
                             kMostLookupThreads};
  return LookaheadPlan{static_cast<unsigned>(threads), threads * kWindowPerThread, lookups};
}

// The threads and what they share: what the mutex guards is marked so; the
// workers measure outside it.
class AreaLookahead::Workers {
 public:
  Workers(FileSystem& fs, const RunSettings& settings, const PathStarts& starts,
          const LookaheadPlan& plan)
      : fs_(fs),
        starts_(starts),
        database_(fs_, kRecordsPerRead),
        levelLimit_(settings.levelLimit),
        window_(plan.window) {
    database_.open(settings, starts_);
    if (plan.lookups.most > 0) lookups_.emplace(plan.lookups);
  }

  ~Workers() {
    {
      MutexLock lock(mutex_);
      stopping_ = true;
    }
    fs_.stop();
    room_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Starts up to `count` threads; as many as the host gives. They start
  // with every signal blocked: the break key stays the run's own thread's.
  void start(unsigned count) {
    SignalsBlockedHere blocked;
    try {
      threads_.reserve(count);
      for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
    } catch (const std::exception&) {
      // Fewer threads than planned; those running carry on.
    }
  }

  std::size_t count() const { return threads_.size(); }

  // The pool that looks up entries, if the plan has one.
  LookupPool* lookups() { return lookups_ ? &*lookups_ : nullptr; }

  // The worker's measurement of `record` when there is one, after waiting
  // for it if a worker is measuring it right now. Records before it that
  // were claimed for nothing are dropped.
  std::optional<AreaMeasurement> take(const AreaRecord& record, MeasuringStop* stop) {
    std::optional<AreaMeasurement> taken;
    bool refill = false;
    {
      MutexLock lock(mutex_);
      reached_ = std::max(reached_, record.number);
      for (;;) {
        if (slots_.empty() || slots_.front()->record.number > record.number) break;
        Slot& front = *slots_.front();
        if (front.state == Slot::State::measuring) {
          awaited_ = front.record.number;
          const bool timedOut = lock.waitFor(measured_, kStopPoll) == std::cv_status::timeout;
          awaited_ = 0;
          if (timedOut && stop) {
            lock.unlock();
            stop->check();
            lock.lock();
          }
          continue;
        }
        if (front.state == Slot::State::measured && sameArea(front.record, record)) {
          taken = std::move(front.measurement);
        }
        const bool wasAsked = front.record.number == record.number;
        // Counted at each pop, not once before the loop: the workers may
        // have filled the window while this thread waited above.
        const bool wasAbove = aheadCount() > refillMark();
        slots_.pop_front();
        if (wasAbove && aheadCount() <= refillMark()) refill = true;
        if (wasAsked) break;
      }
    }
    // The workers are woken together once half the window is free, not one
    // per area taken: on a busy host each wake-up may cost this thread its
    // processor, and with a thousand small areas that was most of the run.
    if (refill) room_.notify_all();
    return taken;
  }

 private:
  struct Slot {
    enum class State { measuring, measured, failed };
    AreaRecord record;
    State state = State::measuring;
    AreaMeasurement measurement;
  };

  void work() {
    for (;;) {
      {
        MutexLock lock(mutex_);
        while (!stopping_ && !databaseDone_ && aheadCount() >= window_) lock.wait(room_);
        if (stopping_ || databaseDone_) return;
        ++claiming_;  // the room is this worker's while it reads the database
      }
      if (Slot* slot = claimNext()) measureInto(*slot);
    }
  }

  // Areas claimed or being claimed and not yet taken by the caller.
  std::size_t aheadCount() const KEMBRIX_REQUIRES(mutex_) { return slots_.size() + claiming_; }
  // Workers waiting for room are woken when the areas ahead fall to this.
  std::size_t refillMark() const { return window_ / 2; }

  // Measures a claimed area; a failure only marks it for the caller to
  // measure again. Only the caller, and only when it waits for this very
  // area, is woken.
  void measureInto(Slot& slot) {
    AreaMeasurement measurement;
    Slot::State state = Slot::State::failed;
    try {
      measurement = measureOn(fs_, starts_, slot.record, held_, nullptr, {lookups(), false});
      state = Slot::State::measured;
    } catch (...) {
      // Not reported here: the caller measures this area itself.
    }
    bool awaited = false;
    {
      MutexLock lock(mutex_);
      slot.measurement = std::move(measurement);
      slot.state = state;
      awaited = awaited_ == slot.record.number;
    }
    if (awaited) measured_.notify_one();
  }

  // Reads the database on to the next listed record the caller has not
  // reached yet and claims it, giving back the room work() took; none when
  // the database ended or failed. One worker reads at a time, so areas are
  // claimed in database order, and the reads happen outside mutex_, so the
  // caller never waits behind them.
  Slot* claimNext() KEMBRIX_EXCLUDES(mutex_) {
    MutexLock reading(databaseMutex_);
    for (;;) {
      bool ended = true;
      std::unique_ptr<Slot> read = readNext(ended);
      Slot* claimed = nullptr;
      {
        MutexLock lock(mutex_);
        claimed = claimRead(std::move(read), ended);
        databaseEnded_ = ended;
        if (ended) databaseDone_ = true;
        if (claimed != nullptr || ended) --claiming_;
      }
      if (ended) room_.notify_all();  // once: every waiting worker ends
      if (claimed != nullptr || ended) return claimed;
    }
  }

  // The workers' next record, in a slot when it is listed; `ended` says the
  // database ended with it, or failed (none then).
  std::unique_ptr<Slot> readNext(bool& ended) KEMBRIX_REQUIRES(databaseMutex_) {
    ended = true;
    if (databaseEnded_) return nullptr;
    try {
      AreaRecord record;
      const PassResult pass = database_.next(levelLimit_, record);
      ended = pass == PassResult::end || database_.atEnd();
      if (pass != PassResult::listed) return nullptr;
      auto slot = std::make_unique<Slot>();
      slot->record = std::move(record);
      return slot;
    } catch (...) {
      // A database the workers cannot read leaves the rest to the caller.
      ended = true;
      return nullptr;
    }
  }

  // Puts a record read by claimNext() in the window unless the caller has
  // reached it already; none then, or without memory (the database is then
  // marked ended through `ended`: the caller measures the rest itself).
  Slot* claimRead(std::unique_ptr<Slot> read, bool& ended) KEMBRIX_REQUIRES(mutex_) {
    if (!read || read->record.number <= reached_) return nullptr;
    try {
      slots_.push_back(std::move(read));
    } catch (const std::bad_alloc&) {
      ended = true;
      return nullptr;
    }
    return slots_.back().get();
  }

  StoppableFileSystem fs_;
  HeldDirectories held_{fs_};  // the directories on the way, for every worker
  const PathStarts& starts_;
  // Held by the worker reading the database; taken before mutex_.
  Mutex databaseMutex_;
  AreaFile database_ KEMBRIX_GUARDED_BY(databaseMutex_);
  // Read to its end or failed: a worker that was waiting to read gives up.
  bool databaseEnded_ KEMBRIX_GUARDED_BY(databaseMutex_) = false;
  const std::int16_t levelLimit_;
  const std::size_t window_;

  // Looks up the entries of the areas being measured; stops after the
  // workers, which wait for their look-ups.
  std::optional<LookupPool> lookups_;

  // Each wait has its own condition, so a hand-off wakes only the thread
  // that can go on: a worker when the caller makes room, the caller when the
  // area it waits for is measured. A slot's state and measurement are the
  // mutex's too, once the slot is in slots_.
  Mutex mutex_;
  std::condition_variable room_;      // room in the window, or stop
  std::condition_variable measured_;  // the awaited area is measured
  // Claimed areas in database order.
  std::deque<std::unique_ptr<Slot>> slots_ KEMBRIX_GUARDED_BY(mutex_);
  // Workers reading the database for an area: their room in the window.
  std::size_t claiming_ KEMBRIX_GUARDED_BY(mutex_) = 0;
  // The caller's latest area: never claimed again.
  std::int64_t reached_ KEMBRIX_GUARDED_BY(mutex_) = 0;
  // The area the caller waits for; 0: none.
  std::int64_t awaited_ KEMBRIX_GUARDED_BY(mutex_) = 0;
  bool databaseDone_ KEMBRIX_GUARDED_BY(mutex_) = false;
  bool stopping_ KEMBRIX_GUARDED_BY(mutex_) = false;

  std::vector<std::thread> threads_;  // last: joined before the rest goes
};

AreaLookahead::AreaLookahead(FileSystem& fs, const RunSettings& settings, const PathStarts& starts,
                             const LookaheadPlan& plan)
    : fs_(fs), starts_(starts), held_(fs) {
  if (plan.threads == 0 || plan.window == 0) return;
  try {
    workers_ = std::make_unique<Workers>(fs, settings, starts, plan);
    workers_->start(plan.threads);
  } catch (const std::exception&) {
    workers_.reset();  // no database of their own, or no memory: one thread
  }
}

AreaLookahead::~AreaLookahead() = default;

std::size_t AreaLookahead::workerCount() const { return workers_ ? workers_->count() : 0; }

AreaMeasurement AreaLookahead::measure(const AreaRecord& record, MeasuringStop* stop) {
  if (workers_) {
    if (std::optional<AreaMeasurement> ahead = workers_->take(record, stop)) return *ahead;
    // An area no worker has measured (the first, often: the run reaches it
    // before a worker does) still has its entries looked up on the pool
    // when the storage or the area's length makes that worth it.
    if (LookupPool* lookups = workers_->lookups()) {
      try {
        return measureOn(fs_, starts_, record, held_, stop, {lookups, false});
      } catch (const RunFailure&) {
        // Measured again below, entry by entry, for the failure a run of
        // one thread reports.
      } catch (const std::bad_alloc&) {
        // The same: what one thread meets is the run's to report.
      }
    }
  }
  return measureOn(fs_, starts_, record, held_, stop);
}

}  // namespace kembrix
