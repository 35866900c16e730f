#pragma once

// The adapters of the host the program is built for. Each host's folder
// gives the same names, so the composition root and the tests' fixtures are
// the same source on every host: HostFileSystem, StandardOutputTerminal,
// MonotonicClock, BreakSignal, JobControlSignals, StandardError,
// keepStandardDescriptorsOpen, currentDirectoryName and hostCapacity.
#if defined(_WIN32)
#include "platform/windows/break_signal.h"
#include "platform/windows/host_capacity.h"
#include "platform/windows/monotonic_clock.h"
#include "platform/windows/standard_error.h"
#include "platform/windows/terminal.h"
#include "platform/windows/windows_file_system.h"
#else
#include "platform/posix/break_signal.h"
#include "platform/posix/host_capacity.h"
#include "platform/posix/monotonic_clock.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/standard_error.h"
#include "platform/posix/terminal.h"
#endif

namespace kembrix {

#if defined(_WIN32)
using HostFileSystem = WindowsFileSystem;
#else
using HostFileSystem = PosixFileSystem;
#endif

}  // namespace kembrix
