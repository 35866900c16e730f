#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dos/directory_index.h"
#include "platform/mutex.h"

namespace kembrix {

class AreaDirectory;
struct EntryFound;

// How many threads look entries up: `least` from the start, more (up to
// `most`) while many look-ups take long, since then each thread mostly waits
// on a device or a network and more of them in flight finish sooner. While
// they return in microseconds the pool stays at `least`.
struct LookupBounds {
  unsigned least = 0;
  unsigned most = 0;
};

// What the look-ups of part of an area found, added up. A byte total that
// passes 2^64 stays at its largest value (`capped`), in whatever order the
// parts are added.
struct LookupSums {
  std::uint64_t bytes = 0;
  bool capped = false;
  std::int64_t named = 0;
  std::int64_t found = 0;

  void add(const LookupSums& other);
  void addLength(std::uint64_t length);
};

class LookupPool;

// How one area's entries are looked up: on its own thread alone (no pool),
// spread over a pool when that is worth it, or always spread (the run's own
// thread, which otherwise measures alone while the workers wait).
struct LookupSpread {
  LookupPool* pool = nullptr;
  bool always = false;
};

// What the pool watches its look-ups with: a monotonic clock (nanoseconds)
// and the number of times the calling thread has waited. The host's own by
// default; tests give their own, so that when the pool spreads and grows is
// decided the same way on every host.
class LookupSensors {
 public:
  virtual ~LookupSensors() = default;
  virtual std::int64_t now() = 0;
  virtual std::uint64_t waitsOfThisThread() = 0;
};

// The host's monotonic clock and thread wait count. Safe from any thread.
LookupSensors& hostLookupSensors();

// When a pool whose look-ups wait on the storage adds threads: at the first
// sign, many at once (a share answers many requests in one round trip);
// then twice the threads per step, each step weighed once it has run long
// enough and made enough look-ups, while each makes look-ups a sixth faster
// or more. A plain value for one thread (the pool guards it with its lock);
// times are the pool's clock, in nanoseconds.
class LookupGrowth {
 public:
  explicit LookupGrowth(std::size_t most) : most_(most) {}

  // Threads to start now, with `threads` running, `completed` look-ups made
  // so far, at time `now`. 0 until a step is over, and for good once more
  // threads no longer pay or `most` is reached.
  std::size_t threadsToAdd(std::int64_t now, std::uint64_t completed, std::size_t threads);
  // The host gives no more threads than `threads`.
  void noMoreThan(std::size_t threads) { most_ = std::min(most_, threads); }
  bool grownOut() const { return grownOut_; }

 private:
  std::size_t most_;
  bool started_ = false;
  bool grownOut_ = false;
  std::int64_t stepStart_ = 0;
  std::uint64_t stepCompleted_ = 0;
  double lastRate_ = 0;
};

// One thread's watch over its own look-ups: which are timed (the first few,
// then one in several), and whether the latest timed one took long, which
// makes the next one be weighed for a wait on the storage.
struct LookupWatch {
  std::uint64_t looked = 0;
  bool suspect = false;
};

// Threads that look up the entries of areas being measured, several entries
// of one area at once, and the directory indexes those areas share.
//
// Ownership and lifetimes: owns its threads and the shared indexes. Every
// AreaLookups made on it must be gone before it is; the destructor then
// stops the threads and joins them. The threads run with every signal
// blocked and start only when entries are first handed over, so a run that
// never spreads an area has none. A thread that cannot be started leaves
// fewer, never an error: the thread that adds an area's names looks them up
// too, so an area is measured with no pool thread at all, and the entries
// held stay bounded by the batches each area keeps in flight.
//
// The first look-ups of each watch and one in eight after are timed (a
// clock read, no host call); only one that took long makes the next be
// weighed for a wait, so a warm local disk costs no sampling call. One wait seen spreads areas onto
// the pool and starts its growth at once.
class LookupPool {
 public:
  explicit LookupPool(const LookupBounds& bounds, LookupSensors& sensors = hostLookupSensors());
  ~LookupPool();
  LookupPool(const LookupPool&) = delete;
  LookupPool& operator=(const LookupPool&) = delete;

  SharedIndexes& indexes() { return indexes_; }

  // Whether an area looked up entry by entry on its own thread so far
  // (`entriesSoFar` entry lines) should hand the rest of its entries to the
  // pool: when look-ups have been seen waiting on the storage, or the area
  // is long. On a warm local disk the workers' own threads are enough for
  // areas of ordinary length, and the pool only costs.
  bool worthSpreading(std::int64_t entriesSoFar) const;
  // Looks one entry up on the calling thread, watched for waits like the
  // pool's own look-ups, so slow storage is noticed either way.
  EntryFound lookUpHere(AreaDirectory& area, const std::string& name, LookupWatch& watch);
  // Threads running now (they only grow).
  std::size_t threadCount() const;
  // Batches handed over and not yet taken off the queue (for tests).
  std::size_t queuedBatches() const;
  // Whether look-ups have been seen waiting on the storage.
  bool slowSeen() const { return slowSeen_.load(std::memory_order_relaxed); }

 private:
  friend class AreaLookups;
  struct Batch;

  // Queues `batch` for the pool's threads, starting them at the first;
  // false when no thread runs (the adding thread then looks it up alone).
  bool submit(const std::shared_ptr<Batch>& batch);
  // Looks up entries of `batch` on this thread until none is left to claim.
  void runEntries(Batch& batch, LookupWatch& watch);
  // Waits until every entry of `batch` is looked up.
  static void awaitDone(Batch& batch);
  void work();
  EntryFound watchedLookUp(AreaDirectory& area, const std::string& name, LookupWatch& watch);
  void growIfSlow();
  std::size_t entriesWaiting() const KEMBRIX_REQUIRES(mutex_);
  void startThreads(std::size_t count) KEMBRIX_REQUIRES(mutex_);
  void dropClaimed() KEMBRIX_REQUIRES(mutex_);

  const LookupBounds bounds_;
  LookupSensors& sensors_;
  SharedIndexes indexes_;
  std::atomic<bool> slowSeen_{false};  // look-ups have waited on the storage
  std::atomic<bool> grownOut_{false};  // more threads no longer pay
  // Look-ups made since the storage was seen to be slow; a line of its own,
  // apart from the flags every look-up reads.
  alignas(64) std::atomic<std::uint64_t> completed_{0};

  mutable Mutex mutex_;
  std::condition_variable queued_;  // a batch was queued, or stop
  // Batches with entries to claim.
  std::deque<std::shared_ptr<Batch>> queue_ KEMBRIX_GUARDED_BY(mutex_);
  // Fewer once the host refuses one.
  std::size_t mostThreads_ KEMBRIX_GUARDED_BY(mutex_) = 0;
  // Threads waiting for a batch.
  std::size_t idle_ KEMBRIX_GUARDED_BY(mutex_) = 0;
  LookupGrowth growth_ KEMBRIX_GUARDED_BY(mutex_);
  bool stopping_ KEMBRIX_GUARDED_BY(mutex_) = false;
  std::vector<std::thread> threads_ KEMBRIX_GUARDED_BY(mutex_);
};

// The look-ups of one area's entries, in listing order, kept in flight on
// the pool up to a bound while the listing is read on: the adding thread
// reads ahead, and whenever that bound is reached it looks up entries of the
// oldest part itself until that part is done.
//
// Ownership and lifetimes: `pool` and `area` (open, with the pool's shared
// indexes) must outlive it; its destructor drops the look-ups not yet begun
// and waits for those running, so nothing refers to the area afterwards.
class AreaLookups {
 public:
  AreaLookups(LookupPool& pool, AreaDirectory& area);
  ~AreaLookups();
  AreaLookups(const AreaLookups&) = delete;
  AreaLookups& operator=(const AreaLookups&) = delete;

  // Hands over the name of the next entry. May throw what an earlier
  // look-up threw.
  void add(std::string name);
  // Waits for every look-up; the sums of all, or what a look-up threw.
  LookupSums finish();

 private:
  void submitOpen();
  void settleOldest();

  LookupPool& pool_;
  AreaDirectory& area_;
  LookupWatch watch_;                        // of the look-ups the adding thread makes itself
  std::shared_ptr<LookupPool::Batch> open_;  // being filled, not yet submitted
  std::deque<std::shared_ptr<LookupPool::Batch>> inFlight_;
  LookupSums sums_;
};

}  // namespace kembrix
