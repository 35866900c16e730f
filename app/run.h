#pragma once

#include <span>
#include <string_view>

#include "console/text_console.h"
#include "platform/file_system.h"

// One whole run: the main sequence, the walk over the area records and every
// ending. The console must not be open yet; the run opens it and closes it at
// every ending. Failures end in the error report on the console, a break
// request ends silently, running out of memory anywhere (the joining of the
// words included) ends in the report of error 7; nothing escapes. Returns the
// exit status, which is always 0.
//
// `words` are the shell's words after the program's name; they are joined
// into the argument text inside the run, so that even that allocation is
// covered by the report.
int runKembrix(std::span<const char* const> words, FileSystem& fs, TextConsole& console);
int runKembrix(std::string_view argumentText, FileSystem& fs, TextConsole& console);
