#include "areas/lookup_pool.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <new>
#include <optional>
#include <system_error>

#include "areas/area_directory.h"
#include "dos/errors.h"
#include "platform/thread_signals.h"
#include "platform/thread_waits.h"

namespace kembrix {

namespace {

// Entries per batch, and batches one area keeps in flight: together they
// bound the look-ups of one area in flight (and the names held) while
// leaving enough for every thread of a grown pool.
constexpr std::size_t kBatchSize = 256;
constexpr std::size_t kBatchesInFlight = 4;
// A look-up that takes this long may have waited on the storage (a cached
// one takes microseconds): the next look-up of the thread is weighed for a
// wait with the thread's wait count. Being preempted on a busy machine
// also takes long but is no wait, so the count decides.
constexpr std::int64_t kSuspectNanoseconds = 100'000;
// Look-ups of a watch timed from its start, and one in this many after:
// a share is seen at once, and a warm disk reads the clock rarely.
constexpr std::uint64_t kTimedFirst = 4;
constexpr std::uint64_t kTimedEvery = 8;
// Entry lines after which an area's own thread hands the rest to the pool
// even on fast storage.
constexpr std::int64_t kLongArea = 8192;
// The first wait seen starts this many threads at once (a share answers
// many requests in one round trip); each growth after doubles them, and
// runs this long at least, and this many look-ups per thread, before the
// look-ups made are weighed: growth goes on while each step makes them a
// sixth faster or more.
constexpr std::size_t kFirstGrowth = 64;
constexpr std::int64_t kGrowthStepNanoseconds = 1'000'000;
constexpr std::uint64_t kLookupsPerThreadJudged = 1;
constexpr double kWorthwhileGain = 1.15;
// Look-ups a thread makes between two looks at whether the pool should grow.
constexpr unsigned kLookupsBetweenGrowth = 16;
// Entries of a batch per pool thread woken for it: fewer would only have
// threads wake to find nothing left.
constexpr std::size_t kEntriesPerWake = 16;

class HostLookupSensors : public LookupSensors {
 public:
  std::int64_t now() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  std::uint64_t waitsOfThisThread() override { return kembrix::waitsOfThisThread(); }
};

}  // namespace

LookupSensors& hostLookupSensors() {
  static HostLookupSensors sensors;
  return sensors;
}

void LookupSums::addLength(std::uint64_t length) {
  if (bytes > std::numeric_limits<std::uint64_t>::max() - length) {
    bytes = std::numeric_limits<std::uint64_t>::max();
    capped = true;
    return;
  }
  bytes += length;
}

void LookupSums::add(const LookupSums& other) {
  addLength(other.bytes);
  capped = capped || other.capped;
  named += other.named;
  found += other.found;
}

// Entries of one area handed to the pool at once. Entries are claimed one
// by one through `next`; `done` counts those looked up, and the sums and the
// first failure are added under `mutex` before they count. The names are
// let go once every entry is looked up, so a settled batch holds nothing.
struct LookupPool::Batch {
  AreaDirectory* area = nullptr;
  std::vector<std::string> names;
  std::size_t size = 0;  // the names handed over, fixed at submission
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::atomic<bool> cancelled{false};

  Mutex mutex;
  std::condition_variable finished;  // the last entry was looked up
  LookupSums sums KEMBRIX_GUARDED_BY(mutex);
  // The first failure, kept as a copy: each thread that throws it throws an
  // object of its own, never one another thread still holds.
  std::optional<RunFailure> failure KEMBRIX_GUARDED_BY(mutex);
  bool outOfMemory KEMBRIX_GUARDED_BY(mutex) = false;

  bool allClaimed() const { return next.load(std::memory_order_relaxed) >= size; }
  bool allDone() const { return done.load(std::memory_order_acquire) >= size; }
};

LookupPool::LookupPool(const LookupBounds& bounds, LookupSensors& sensors)
    : bounds_{bounds.least, std::max(bounds.least, bounds.most)},
      sensors_(sensors),
      mostThreads_(bounds_.most),
      growth_(bounds_.most) {}

LookupPool::~LookupPool() {
  {
    MutexLock lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  // No thread starts once stopping_ is set, so the list no longer changes.
  for (std::thread& thread : threads_) thread.join();
}

std::size_t LookupPool::threadCount() const {
  MutexLock lock(mutex_);
  return threads_.size();
}

std::size_t LookupPool::queuedBatches() const {
  MutexLock lock(mutex_);
  return queue_.size();
}

void LookupPool::startThreads(std::size_t count) {
  SignalsBlockedHere blocked;  // the break key stays the run's own thread's
  try {
    for (std::size_t i = 0; i < count && threads_.size() < mostThreads_; ++i) {
      threads_.emplace_back([this] { work(); });
    }
  } catch (const std::system_error&) {
    mostThreads_ = threads_.size();  // the host gives no more: stay at this
  } catch (const std::bad_alloc&) {
    mostThreads_ = threads_.size();
  }
}

void LookupPool::dropClaimed() {
  // Batches whose entries are all claimed are settled by their areas: the
  // queue keeps only what a thread can still take, whether or not any
  // thread runs to take it.
  std::erase_if(queue_, [](const std::shared_ptr<Batch>& batch) { return batch->allClaimed(); });
}

bool LookupPool::submit(const std::shared_ptr<Batch>& batch) {
  std::size_t wake = 0;
  {
    MutexLock lock(mutex_);
    if (stopping_) return false;
    if (threads_.size() < bounds_.least) startThreads(bounds_.least - threads_.size());
    if (threads_.empty()) return false;
    dropClaimed();
    queue_.push_back(batch);
    wake = std::min(idle_, std::max<std::size_t>(1, batch->size / kEntriesPerWake));
  }
  for (std::size_t i = 0; i < wake; ++i) queued_.notify_one();
  return true;
}

bool LookupPool::worthSpreading(std::int64_t entriesSoFar) const {
  return entriesSoFar >= kLongArea || slowSeen_.load(std::memory_order_relaxed);
}

EntryFound LookupPool::watchedLookUp(AreaDirectory& area, const std::string& name,
                                     LookupWatch& watch) {
  // Only a look-up after a long one is weighed for a wait, and only until
  // a wait has been seen: a warm disk makes no call for this.
  const bool weighed = watch.suspect && !slowSeen_.load(std::memory_order_relaxed);
  const bool timed = weighed || watch.looked < kTimedFirst || watch.looked % kTimedEvery == 0;
  ++watch.looked;
  // The count paces the growth, which only slow storage starts; counted on
  // a warm disk it would be a cache line every worker writes per look-up.
  if (slowSeen_.load(std::memory_order_relaxed)) completed_.fetch_add(1, std::memory_order_relaxed);
  if (!timed) return area.lookUp(name);
  const std::uint64_t waitsBefore = weighed ? sensors_.waitsOfThisThread() : 0;
  const std::uint64_t indexWaitsBefore = SharedIndexes::waitsOfThisThread();
  const std::int64_t start = sensors_.now();
  EntryFound found = area.lookUp(name);
  const std::int64_t took = sensors_.now() - start;
  // A wait for an index another thread builds says nothing of the storage.
  const bool waitedOnIndex = SharedIndexes::waitsOfThisThread() != indexWaitsBefore;
  if (weighed && !waitedOnIndex && sensors_.waitsOfThisThread() != waitsBefore) {
    slowSeen_.store(true, std::memory_order_relaxed);
  }
  watch.suspect = !waitedOnIndex && took >= kSuspectNanoseconds;
  return found;
}

EntryFound LookupPool::lookUpHere(AreaDirectory& area, const std::string& name,
                                  LookupWatch& watch) {
  return watchedLookUp(area, name, watch);
}

std::size_t LookupPool::entriesWaiting() const {
  std::size_t waiting = 0;
  for (const auto& batch : queue_) {
    const std::size_t next = batch->next.load(std::memory_order_relaxed);
    waiting += next < batch->size ? batch->size - next : 0;
  }
  return waiting;
}

std::size_t LookupGrowth::threadsToAdd(std::int64_t now, std::uint64_t completed,
                                       std::size_t threads) {
  if (grownOut_) return 0;
  if (threads >= most_) {
    grownOut_ = true;
    return 0;
  }
  if (!started_) {
    started_ = true;
    stepStart_ = now;
    stepCompleted_ = completed;
    return std::min(most_, std::max(kFirstGrowth, threads * 2)) - threads;
  }
  const std::int64_t elapsed = now - stepStart_;
  if (elapsed < kGrowthStepNanoseconds ||
      completed - stepCompleted_ < kLookupsPerThreadJudged * threads) {
    return 0;
  }
  const double rate =
      static_cast<double>(completed - stepCompleted_) / static_cast<double>(elapsed);
  if (rate < lastRate_ * kWorthwhileGain) {
    // More threads no longer make look-ups much faster (the storage or the
    // processors are as busy as they get): no more growth.
    grownOut_ = true;
    return 0;
  }
  // Twice the threads, and see what they give.
  lastRate_ = rate;
  stepStart_ = now;
  stepCompleted_ = completed;
  return std::min(most_, threads * 2) - threads;
}

void LookupPool::growIfSlow() {
  if (grownOut_.load(std::memory_order_relaxed) || !slowSeen_.load(std::memory_order_relaxed)) {
    return;
  }
  MutexLock lock(mutex_);
  // Grow only while entries wait to be claimed.
  if (stopping_ || threads_.empty() || entriesWaiting() == 0) return;
  growth_.noMoreThan(mostThreads_);
  startThreads(growth_.threadsToAdd(sensors_.now(), completed_.load(std::memory_order_relaxed),
                                    threads_.size()));
  if (growth_.grownOut()) grownOut_.store(true, std::memory_order_relaxed);
}

void LookupPool::runEntries(Batch& batch, LookupWatch& watch) {
  LookupSums sums;
  std::size_t looked = 0;
  std::optional<RunFailure> failure;
  bool outOfMemory = false;
  for (;;) {
    const std::size_t i = batch.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= batch.size) break;
    ++looked;
    if (batch.cancelled.load(std::memory_order_relaxed) || failure || outOfMemory) continue;
    try {
      const EntryFound found = watchedLookUp(*batch.area, batch.names[i], watch);
      sums.addLength(found.length);
      sums.named += found.named ? 1 : 0;
      sums.found += found.found ? 1 : 0;
    } catch (const RunFailure& refused) {
      failure = refused;  // the rest of this thread's share is skipped
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
    if (looked % kLookupsBetweenGrowth == 0) growIfSlow();
  }
  if (looked == 0) return;
  MutexLock lock(batch.mutex);
  batch.sums.add(sums);
  if (failure && !batch.failure) batch.failure = failure;
  batch.outOfMemory = batch.outOfMemory || outOfMemory;
  // Counted under the batch's lock, so its one waiter, between its check
  // and its wait, cannot miss the last.
  if (batch.done.fetch_add(looked, std::memory_order_acq_rel) + looked >= batch.size) {
    batch.finished.notify_one();
  }
}

void LookupPool::awaitDone(Batch& batch) {
  MutexLock lock(batch.mutex);
  while (!batch.allDone()) lock.wait(batch.finished);
}

void LookupPool::work() {
  LookupWatch watch;
  for (;;) {
    std::shared_ptr<Batch> batch;
    {
      MutexLock lock(mutex_);
      ++idle_;
      while (!stopping_ && queue_.empty()) lock.wait(queued_);
      --idle_;
      if (stopping_) return;
      batch = queue_.front();
      if (batch->allClaimed()) {
        queue_.pop_front();
        continue;
      }
    }
    runEntries(*batch, watch);
  }
}

AreaLookups::AreaLookups(LookupPool& pool, AreaDirectory& area) : pool_(pool), area_(area) {}

AreaLookups::~AreaLookups() {
  // Nothing may look at the area once this is gone: what is not begun is
  // dropped, what runs is waited for.
  if (open_) {
    open_->size = open_->names.size();
    inFlight_.push_back(std::move(open_));
  }
  for (const auto& batch : inFlight_) {
    batch->cancelled.store(true, std::memory_order_relaxed);
    pool_.runEntries(*batch, watch_);
    LookupPool::awaitDone(*batch);
  }
}

void AreaLookups::add(std::string name) {
  if (!open_) {
    open_ = std::make_shared<LookupPool::Batch>();
    open_->area = &area_;
    open_->names.reserve(kBatchSize);
  }
  open_->names.push_back(std::move(name));
  if (open_->names.size() == kBatchSize) submitOpen();
}

void AreaLookups::submitOpen() {
  if (!open_ || open_->names.empty()) return;
  open_->size = open_->names.size();
  std::shared_ptr<LookupPool::Batch> batch = std::move(open_);
  open_.reset();
  inFlight_.push_back(batch);
  // With no pool thread to take it, the batch waits here for this thread,
  // and at most kBatchesInFlight of them do.
  if (pool_.submit(batch)) pool_.growIfSlow();
  if (inFlight_.size() > kBatchesInFlight) settleOldest();
}

void AreaLookups::settleOldest() {
  std::shared_ptr<LookupPool::Batch> batch = std::move(inFlight_.front());
  inFlight_.pop_front();
  // The adding thread looks up what is left of it, then waits for the rest.
  pool_.runEntries(*batch, watch_);
  LookupPool::awaitDone(*batch);
  MutexLock lock(batch->mutex);
  std::vector<std::string>().swap(batch->names);  // the queue may still hold the batch
  if (batch->failure) throw RunFailure(*batch->failure);
  if (batch->outOfMemory) throw std::bad_alloc();
  sums_.add(batch->sums);
}
LookupSums AreaLookups::finish() {
  submitOpen();
  while (!inFlight_.empty()) settleOldest();
  return sums_;
}

}  // namespace kembrix
