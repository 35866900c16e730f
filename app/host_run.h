#pragma once

#include <span>

#include "areas/area_lookahead.h"

namespace kembrix {

// One whole run on this host: the real file system (interrupted calls
// retried), the terminal or a plain transcript on standard output, the break
// key from the signals, and `plan` for measuring ahead. The program passes
// the plan the machine allows; only a benchmark passes another. Returns the
// exit status.
[[nodiscard]] int runOnThisHost(std::span<const char* const> words, const LookaheadPlan& plan);

}  // namespace kembrix
