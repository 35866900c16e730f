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
// Every kSampleEvery-th look-up of a thread is watched for whether the thread
// had to wait in it (for a device or a network; being preempted on a busy
// machine is no wait). The pool grows while at least one watched look-up in
// kWaitingShare of the latest ones (kLookupsJudged at least) waited: a cold
// disk makes one wait in every few, a network share every one, the cache
// none.
constexpr unsigned kSampleEvery = 8;
// The same for an area's own thread, which looks at each watched look-up's
// waits with two host calls: rarer, so a warm run pays next to nothing.
constexpr unsigned kSampleHereEvery = 16;
constexpr std::uint32_t kWaitingShare = 8;
constexpr std::uint32_t kLookupsJudged = 16;
// Entry lines after which an area's own thread hands the rest to the pool
// even on fast storage.
constexpr std::int64_t kLongArea = 8192;
// Each growth doubles the threads and then runs this long at least (and
// this many look-ups per thread) before the look-ups made are weighed:
// growth goes on while each step makes them a sixth faster or more.
constexpr std::chrono::milliseconds kGrowthStep{5};
constexpr std::uint64_t kLookupsPerThreadJudged = 8;
constexpr double kWorthwhileGain = 1.15;
// Look-ups a thread makes between two looks at whether the pool should grow.
constexpr unsigned kLookupsBetweenGrowth = 16;

}  // namespace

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
// first failure are added under `mutex` before they count.
struct LookupPool::Batch {
  AreaDirectory* area = nullptr;
  std::vector<std::string> names;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::atomic<bool> cancelled{false};
  std::mutex mutex;
  LookupSums sums;  // guarded by mutex
  // The first failure, kept as a copy: each thread that throws it throws an
  // object of its own, never one another thread still holds.
  std::optional<RunFailure> failure;  // guarded by mutex
  bool outOfMemory = false;           // guarded by mutex

  bool allClaimed() const { return next.load(std::memory_order_relaxed) >= names.size(); }
  bool allDone() const { return done.load(std::memory_order_acquire) >= names.size(); }
};

LookupPool::LookupPool(const LookupBounds& bounds)
    : bounds_{bounds.least, std::max(bounds.least, bounds.most)}, mostThreads_(bounds_.most) {
  std::lock_guard lock(mutex_);
  startThreads(bounds_.least);
}

LookupPool::~LookupPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  // No thread starts once stopping_ is set, so the list no longer changes.
  for (std::thread& thread : threads_) thread.join();
}

std::size_t LookupPool::threadCount() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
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

void LookupPool::submit(std::shared_ptr<Batch> batch) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(batch));
  }
  queued_.notify_all();
}

void LookupPool::noteWatched(bool waited) {
  watched_.fetch_add(1, std::memory_order_relaxed);
  if (waited) waited_.fetch_add(1, std::memory_order_relaxed);
}

bool LookupPool::worthSpreading(std::int64_t entriesSoFar) {
  return entriesSoFar >= kLongArea || slowSeen_.load(std::memory_order_relaxed);
}

EntryFound LookupPool::lookUpHere(AreaDirectory& area, const std::string& name) {
  thread_local unsigned looked = 0;
  if (++looked % kSampleHereEvery != 0) return area.lookUp(name);
  const std::uint64_t waitsBefore = waitsOfThisThread();
  const std::uint64_t indexWaitsBefore = SharedIndexes::waitsOfThisThread();
  EntryFound found = area.lookUp(name);
  // One wait is enough to spread the area's look-ups (a cache never waits);
  // the pool itself grows only on the share of waits its own threads see.
  if (SharedIndexes::waitsOfThisThread() == indexWaitsBefore &&
      waitsOfThisThread() != waitsBefore) {
    slowSeen_.store(true, std::memory_order_relaxed);
  }
  return found;
}

bool LookupPool::lookupsAreSlow() {
  const std::uint32_t all = watched_.load(std::memory_order_relaxed);
  if (all < kLookupsJudged) return false;
  const std::uint32_t waited = waited_.load(std::memory_order_relaxed);
  if (all >= kLookupsJudged * 4) {
    // Judged on the latest look-ups only: the storage may have changed
    // (one area on a share, the next on the local disk).
    watched_.store(0, std::memory_order_relaxed);
    waited_.store(0, std::memory_order_relaxed);
  }
  const bool slow = waited * kWaitingShare >= all;
  if (slow) slowSeen_.store(true, std::memory_order_relaxed);
  return slow;
}

std::size_t LookupPool::entriesWaiting() const {
  std::size_t waiting = 0;
  for (const auto& batch : queue_) {
    const std::size_t next = batch->next.load(std::memory_order_relaxed);
    waiting += next < batch->names.size() ? batch->names.size() - next : 0;
  }
  return waiting;
}

void LookupPool::growIfSlow() {
  if (grownOut_.load(std::memory_order_relaxed) || !lookupsAreSlow()) return;
  std::lock_guard lock(mutex_);
  if (stopping_) return;
  // Grow only while entries wait to be claimed.
  if (entriesWaiting() == 0) return;
  const auto now = std::chrono::steady_clock::now();
  const std::uint64_t completed = completed_.load(std::memory_order_relaxed);
  if (!stepStarted_) {
    // The first sign of slow storage doubles the threads at once; the
    // steps after are weighed.
    stepStarted_ = true;
    startThreads(std::max<std::size_t>(1, threads_.size()));
    stepStart_ = now;
    stepCompleted_ = completed;
    return;
  }
  const auto elapsed = now - stepStart_;
  if (elapsed < kGrowthStep ||
      completed - stepCompleted_ < kLookupsPerThreadJudged * threads_.size()) {
    return;
  }
  const double rate = static_cast<double>(completed - stepCompleted_) /
                      std::chrono::duration<double>(elapsed).count();
  if (rate < lastRate_ * kWorthwhileGain || threads_.size() >= mostThreads_) {
    // More threads no longer make look-ups much faster (the storage or the
    // processors are as busy as they get): no more growth.
    grownOut_.store(true, std::memory_order_relaxed);
    return;
  }
  // Twice the threads, and see what they give.
  lastRate_ = rate;
  startThreads(std::max<std::size_t>(1, threads_.size()));
  stepStart_ = now;
  stepCompleted_ = completed;
}

void LookupPool::runEntries(Batch& batch) {
  LookupSums sums;
  std::size_t looked = 0;
  std::optional<RunFailure> failure;
  bool outOfMemory = false;
  for (;;) {
    const std::size_t i = batch.next.fetch_add(1, std::memory_order_relaxed);
    if (i >= batch.names.size()) break;
    ++looked;
    if (batch.cancelled.load(std::memory_order_relaxed) || failure || outOfMemory) continue;
    try {
      const bool watched = looked % kSampleEvery == 0;
      const std::uint64_t waitsBefore = watched ? waitsOfThisThread() : 0;
      const std::uint64_t indexWaitsBefore = watched ? SharedIndexes::waitsOfThisThread() : 0;
      const EntryFound found = batch.area->lookUp(batch.names[i]);
      // A wait for an index another thread builds says nothing of the storage.
      if (watched && SharedIndexes::waitsOfThisThread() == indexWaitsBefore) {
        noteWatched(waitsOfThisThread() != waitsBefore);
      }
      completed_.fetch_add(1, std::memory_order_relaxed);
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
  {
    std::lock_guard lock(batch.mutex);
    batch.sums.add(sums);
    if (failure && !batch.failure) batch.failure = failure;
    batch.outOfMemory = batch.outOfMemory || outOfMemory;
  }
  if (batch.done.fetch_add(looked, std::memory_order_acq_rel) + looked >= batch.names.size()) {
    // Under the pool's lock, so a waiter between its check and its wait
    // cannot miss this.
    std::lock_guard lock(mutex_);
    done_.notify_all();
  }
}

void LookupPool::awaitDone(Batch& batch) {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return batch.allDone(); });
}

void LookupPool::work() {
  for (;;) {
    std::shared_ptr<Batch> batch;
    {
      std::unique_lock lock(mutex_);
      queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      batch = queue_.front();
      if (batch->allClaimed()) {
        queue_.pop_front();
        continue;
      }
    }
    runEntries(*batch);
  }
}

AreaLookups::AreaLookups(LookupPool& pool, AreaDirectory& area) : pool_(pool), area_(area) {}

AreaLookups::~AreaLookups() {
  // Nothing may look at the area once this is gone: what is not begun is
  // dropped, what runs is waited for.
  if (open_) inFlight_.push_back(std::move(open_));
  for (const auto& batch : inFlight_) {
    batch->cancelled.store(true, std::memory_order_relaxed);
    pool_.runEntries(*batch);
    pool_.awaitDone(*batch);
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
  inFlight_.push_back(open_);
  pool_.submit(std::move(open_));
  open_.reset();
  pool_.growIfSlow();
  if (inFlight_.size() > kBatchesInFlight) settleOldest();
}

void AreaLookups::settleOldest() {
  std::shared_ptr<LookupPool::Batch> batch = std::move(inFlight_.front());
  inFlight_.pop_front();
  // The adding thread looks up what is left of it, then waits for the rest.
  pool_.runEntries(*batch);
  pool_.awaitDone(*batch);
  std::lock_guard lock(batch->mutex);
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
