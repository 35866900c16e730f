#pragma once

#include <functional>
#include <string>

#include "testing/fakes.h"
#include "testing/fault_injecting_file_system.h"

namespace kembrix {

// Picks host calls out of those a FaultInjectingFileSystem sees.
using CallPredicate = std::function<bool(const HostCall&)>;

// The calls to the member `call`; with a `name`, only those on that name (or
// on a handle opened by it).
CallPredicate callOn(std::string call, std::string name = "");

// Presses the break key the `occurrence`-th time (1-based) `picks` matches a
// call through `fs`, just before that call goes on to the host. Takes
// fs.onCall over; `fs` and `breaks` must outlive the run.
void pressBreakOn(FaultInjectingFileSystem& fs, FakeBreaks& breaks, CallPredicate picks,
                  int occurrence = 1);

}  // namespace kembrix
