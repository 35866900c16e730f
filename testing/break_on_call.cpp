/*
 * Sets the break flag from inside a chosen host call, by placing a counting callback in the file
 * system's onCall hook.
 */
#include "testing/break_on_call.h"

#include <utility>

namespace kembrix {

CallPredicate callOn(std::string call, std::string name) {
  return [call = std::move(call), name = std::move(name)](const HostCall& made) {
    return made.call == call && (name.empty() || made.name == name);
  };
}

void pressBreakOn(FaultInjectingFileSystem& fs, FakeBreaks& breaks, CallPredicate picks,
                  int occurrence) {
  fs.onCall = [&breaks, picks = std::move(picks), occurrence,
               seen = 0](const HostCall& call) mutable {
    // Only matching calls raise the count, and == makes the press happen once: with occurrence 2,
    // the first and third matches do nothing.
    if (picks(call) && ++seen == occurrence) breaks.pressed = true;
  };
}

}  // namespace kembrix
