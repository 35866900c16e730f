#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The built program run as a sysop runs it: in `directory`, with `args`,
// standard output and standard error captured apart (so neither is a
// terminal) and no standard input.
struct ProgramRun {
  int exitStatus = -1;  // -1 when it did not exit normally
  std::string output;
  std::string standardError;
};

struct ProgramOptions {
  long openFileLimit = 0;  // RLIMIT_NOFILE for the program; 0 leaves it alone
  // Where standard error goes: captured, closed, or a device that is always full.
  enum class StandardError { captured, closed, full };
  StandardError standardError = StandardError::captured;
};

ProgramRun runProgram(const std::filesystem::path& directory, const std::vector<std::string>& args,
                      const ProgramOptions& options = {});
