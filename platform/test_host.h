#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "platform/host_traits.h"

namespace kembrix {

// What the tests may rely on of the host they are built for, and the few
// host calls their fixtures make themselves. Linked into the tests, the fuzz
// targets and the benchmarks, never into a program. Paths are host paths:
// UTF-8 on Windows, the bytes as they are on POSIX.

// The host's rules and manners, as plain values a test branches on.
struct TestHost {
  // The rules the composition root gives a run on this host.
  HostPathRules pathRules;
  // Names that differ only in letter case are one file.
  bool ignoresLetterCase = false;
  // A file's mode bits can refuse even its owner (Windows keeps a read-only
  // attribute instead).
  bool hasPermissionBits = false;
  // The POSIX fixtures are there: FIFOs, signals sent from outside, flock,
  // resource limits, /dev/null.
  bool isPosix = false;
};

// The host the tests run on.
const TestHost& testHost();

// The host's real file system with `top`, a directory, as its current
// directory; what it holds of `top` is let go with it. Throws
// std::runtime_error when `top` cannot be opened.
std::unique_ptr<FileSystem> fileSystemAt(const std::string& top);

// Makes a directory named `stem` and six random characters, new at the call
// (never one that was there; mode 0700 on POSIX), and returns its path.
// Throws std::system_error (std::runtime_error on Windows) when none can be
// made.
std::string makeFreshDirectory(const std::string& stem);

// When a name last changed, and what it is; a link is taken itself, never
// followed. Nothing when the name is gone.
struct NameChange {
  std::int64_t modified = 0;  // nanoseconds of the host's own epoch; 0 for a link on Windows
  bool regular = false;
};
std::optional<NameChange> lastChangeOf(const std::string& path);

// Handles (descriptors) this process holds open now.
std::size_t openHandleCount();
// Threads of this process now, as the host lists them.
std::size_t threadCount();

// Whether this process may read every file whatever its mode (root).
bool readsEveryFile();

}  // namespace kembrix
