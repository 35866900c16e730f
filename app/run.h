#pragma once

#include <string_view>

#include "console/text_console.h"
#include "platform/file_system.h"
#include "platform/standard_error.h"

// One whole run for an argument text: the main sequence, the walk over the
// area records and every ending. The console must not be open yet; the run
// opens it and closes it at every ending. Failures end in the error report on
// the console, a break request ends silently; nothing escapes. Once the
// console has closed, the run writes its diagnostics to `standardError`
// (nothing for a healthy run); `currentDirectory` names the directory that
// relative paths start from, for them. Returns the exit status, which is
// always 0.
int runKembrix(std::string_view argumentText, FileSystem& fs, TextConsole& console,
               DiagnosticChannel& standardError, std::string_view currentDirectory);
