#pragma once

#include <cstddef>

namespace kembrix {

// What this test process holds, as the host counts it: tests check that a run left
// no descriptor and no thread behind.

// Descriptors open now (the count includes the one that reads the list).
std::size_t openDescriptors();

// The threads of this process before a test starts its own. A thread is
// started and joined first: a runtime that starts a helper thread of its own
// at the first thread (the thread sanitizer does) has it by then.
std::size_t threadsBefore();

// The threads of this process, once those joined are gone: the kernel may
// list a joined thread for a moment after the join returned. Waits up to a
// second for the count to come down to `expected`.
std::size_t threadsSettledAt(std::size_t expected);

}  // namespace kembrix
