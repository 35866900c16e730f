#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kembrix {

// The built program run as a sysop runs it: in `directory`, with `args`,
// standard output and standard error captured apart (so neither is a
// terminal) and no standard input.
struct ProgramRun {
  int exitStatus = -1;    // -1 when it did not exit normally
  int killedBy = 0;       // the signal that ended it, 0 when it exited
  bool timedOut = false;  // still running at the deadline, then killed
  // The planned signal was sent while the program's output was still open.
  bool signalledWhileRunning = false;
  std::string output;
  std::string standardError;
};

struct ProgramOptions {
  long openFileLimit = 0;      // RLIMIT_NOFILE for the program; 0 leaves it alone
  long fileSizeLimit = -1;     // RLIMIT_FSIZE in bytes; -1 leaves it alone
  long addressSpaceLimit = 0;  // RLIMIT_AS in bytes; 0 leaves it alone
  // RLIMIT_NPROC (processes and threads of the user); 0 leaves it alone.
  // Binds only a run as a user other than root.
  long processLimit = 0;
  // Where standard error goes: captured, closed, or a device that is always full.
  enum class StandardError { captured, closed, full };
  StandardError standardError = StandardError::captured;
  // Sent once, this long after the program has taken it in hand (its
  // handler installed, or the signal held for the run; a signal before that
  // meets the default action of any process; SIGKILL once SIGTERM is taken
  // in hand); 0 sends nothing.
  int signal = 0;
  std::chrono::microseconds signalAfter{0};
  // A signal the program starts with ignored, as nohup starts it with
  // SIGHUP; 0 ignores none. The break signals start with their default
  // actions otherwise, whatever the test runner was started with.
  int ignoredSignal = 0;
  // A run still going after this long is killed and reported as timed out.
  std::chrono::milliseconds deadline{20000};
  // Standard output a non-blocking pipe, full when the program starts and
  // read slowly, a little at a time.
  bool slowNonBlockingOutput = false;
  // The user the program runs as (its only group that user's own); 0 keeps
  // the test's own. Needs a test that runs as root.
  unsigned runAsUser = 0;
  unsigned runAsGroup = 0;
};

// The error report line a screen or transcript shows ("Error 76 at
// pgm-ctr: 310"), or "" when it shows none.
std::string reportLine(const std::string& transcript);

ProgramRun runProgram(const std::filesystem::path& directory, const std::vector<std::string>& args,
                      const ProgramOptions& options = {});

}  // namespace kembrix
