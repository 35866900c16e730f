#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The built program run as a sysop runs it: in `directory`, with `args`,
// standard output captured (so not a terminal) and no standard input.
struct ProgramRun {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::string output;
};

struct ProgramOptions {
  long openFileLimit = 0;  // RLIMIT_NOFILE for the program; 0 leaves it alone
  // Standard output a non-blocking pipe, full when the program starts and
  // read slowly, a little at a time.
  bool slowNonBlockingOutput = false;
};

ProgramRun runProgram(const std::filesystem::path& directory, const std::vector<std::string>& args,
                      const ProgramOptions& options = {});
