#pragma once

#include "platform/file_system.h"
#include "settings/run_settings.h"

// Reads KEMBRIX.CFG from the current directory into the BBS root and sysop
// name of `settings`. Returns false when the program is not set up (no file,
// or a file of length 0); then `settings` is unchanged and nothing on disk
// was touched. A file that exists but cannot be read throws RunFailure.
bool loadConfiguration(FileSystem& fs, RunSettings& settings);
