#pragma once

// SignalsBlockedHere, for the host the program is built for: held by a
// thread while it starts workers, so that a break reaches only the thread
// that watches for it.
#if defined(_WIN32)
#include "platform/windows/thread_signals.h"
#else
#include "platform/posix/thread_signals.h"
#endif
