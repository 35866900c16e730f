#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "areas/area_lookahead.h"
#include "console/text_console.h"
#include "platform/diagnostic_channel.h"
#include "platform/file_system.h"
#include "platform/host_traits.h"

namespace kembrix {

// One whole run: the main sequence, the walk over the area records and every
// ending. The console must not be open yet; the run opens it and closes it at
// every ending. Failures end in the error report on the console, a break
// request ends silently, running out of memory anywhere (the joining of the
// words included) ends in the report of error 7; nothing escapes. Once the
// console has closed, the run writes its diagnostics to `standardError`
// (nothing for a healthy run); `currentDirectory` gives the name of the
// directory that relative paths start from, for them. Returns the exit
// status, which is always 0.
//
// `words` are the shell's words after the program's name; they are joined
// into the argument text inside the run, so that even that allocation is
// covered by the report, and so is asking for the directory's name.
//
// `plan` sets how many worker threads measure areas ahead of the walk (see
// AreaLookahead); whatever it is, every observable of the run is the same.
// With threads, `fs` must be safe to call from several threads at once. The
// default is the one-thread mode, which makes exactly the host calls of a
// plain walk. `pathRules` are the host's: how its paths start and how a fix
// names a command (a POSIX host's unless given).
using DirectoryName = std::function<std::string()>;
[[nodiscard]] int runKembrix(std::span<const char* const> words, FileSystem& fs,
                             TextConsole& console, DiagnosticChannel& standardError,
                             const DirectoryName& currentDirectory,
                             const LookaheadPlan& plan = LookaheadPlan::oneThread(),
                             const HostPathRules& pathRules = kPosixPathRules);
[[nodiscard]] int runKembrix(std::string_view argumentText, FileSystem& fs, TextConsole& console,
                             DiagnosticChannel& standardError,
                             const DirectoryName& currentDirectory,
                             const LookaheadPlan& plan = LookaheadPlan::oneThread(),
                             const HostPathRules& pathRules = kPosixPathRules);

}  // namespace kembrix
