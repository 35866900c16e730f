#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "areas/area_record.h"
#include "areas/lookup_pool.h"
#include "areas/measure_area.h"
#include "platform/file_system.h"
#include "platform/host_capacity.h"
#include "settings/run_settings.h"

namespace kembrix {

// How many worker threads measure areas ahead of the run, how many listed
// areas they may hold claimed or measured ahead of it at once, and how many
// threads look up the entries of those areas, several of one area at once
// (none: each worker looks up its own area's entries one by one). No
// threads is the one-thread mode: every area is measured by the caller,
// with the host calls of a plain walk, less the walks to the directories
// on the way that the run holds open.
struct LookaheadPlan {
  unsigned threads = 0;
  std::size_t window = 0;
  LookupBounds lookups;

  static LookaheadPlan oneThread() { return {}; }
};

// The plan this host allows: more threads than cores (the work waits on the
// disk), as many as the spare descriptors carry with the run's own kept
// aside, and one thread when the address space is limited (worker stacks
// and allocations would take from the run's share). Look-ups start with a
// thread per core and may grow to hundreds on slow storage; they take no
// descriptor.
LookaheadPlan lookaheadPlanFor(const HostCapacity& capacity);

// What measuring one area gives the run: the totals, or none for an area
// without a listing. It is a plain value, so a measurement made on a worker
// is handed over whole; anything else measuring learns about an area (notes
// for the sysop) belongs in here too, to be reported by the caller in order.
struct AreaMeasurement {
  std::optional<AreaTotals> totals;
  AreaNotes notes;  // what measuring learnt, for the diagnostics
};

// Measures the listed areas of the database ahead of a run that walks them
// in order, with the same measuring code the run uses.
//
// Ownership and lifetimes: the object owns its worker threads, a handle of
// its own on the area database (the workers read the records ahead of the
// caller through it) and the measurements not yet taken. `fs` must outlive
// it and be safe to call from several threads at once; a test double that
// counts calls is used in the one-thread mode only. The destructor stops
// the workers and joins them: no thread and no descriptor outlives the
// object, and a worker stops at its next host call (within one listing
// block), since every call it makes after the stop is refused.
//
// The window bounds the areas claimed or measured ahead and not yet taken,
// and so the listing blocks held at once (no more than the threads) and the
// memory the measurements take. With look-up threads, the areas in flight
// share one index per directory, and each keeps a bounded number of its
// entries in flight.
//
// Only measure() speaks to the caller, on the caller's thread. A measurement
// a worker made of the very record asked for (number, directory and listing
// path alike, so a database rewritten meanwhile is measured afresh) is
// handed over; anything else, and every area whose measuring failed on a
// worker for whatever reason (a refusal, no descriptor left, no memory), is
// measured by measure() itself on the caller's file system, so a failure is
// reported from there, the first failing area's own, exactly as a one-thread
// run reports it. A worker's failure is never reported. A break or a failure
// of the run just destroys the object. The workers run with every signal
// blocked, so the break key and termination signals reach the caller's
// thread alone, as in a run of one thread.
class AreaLookahead {
 public:
  // Starts the workers; a plan of no threads starts none. Never throws: a
  // database or thread that cannot be had leaves fewer workers, or none.
  // `starts` says where the run's paths start; it must outlive the object.
  AreaLookahead(FileSystem& fs, const RunSettings& settings, const PathStarts& starts,
                const LookaheadPlan& plan);
  ~AreaLookahead();
  AreaLookahead(const AreaLookahead&) = delete;
  AreaLookahead& operator=(const AreaLookahead&) = delete;

  // The measurement of `record`, the next listed record of the run's own
  // walk. Throws what measureArea throws for it on the caller's thread.
  // `stop` is asked at every line the caller measures itself, and every
  // 50 ms while it waits for a worker, and may end the wait with what
  // it throws.
  AreaMeasurement measure(const AreaRecord& record, MeasuringStop* stop = nullptr);

  // Worker threads running; 0 in the one-thread mode.
  std::size_t workerCount() const;

 private:
  class Workers;

  FileSystem& fs_;
  const PathStarts& starts_;
  // The directories on the way to the areas, opened once for the run's own
  // measuring (the workers hold theirs): the BBS root, FILES.
  HeldDirectories held_;
  std::unique_ptr<Workers> workers_;
};

}  // namespace kembrix
