#include "app/host_run.h"

#include <cstdlib>
#include <new>
#include <optional>
#include <system_error>

#include "app/run.h"
#include "console/terminal_screen.h"
#include "platform/posix/break_signal.h"
#include "platform/posix/monotonic_clock.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/standard_error.h"
#include "platform/posix/terminal.h"

namespace kembrix {

namespace {

// The break key as the signal handler notes it.
class SignalBreakSource : public BreakSource {
 public:
  explicit SignalBreakSource(TerminalDevice& terminal) : terminal_(terminal) {}
  bool takeRequest() override { return BreakSignal::takeRequest(); }
  bool pending() override { return BreakSignal::pending(); }
  void discardWaitingKeys() override { terminal_.discardPendingInput(); }
  std::string whatStopped() override { return BreakSignal::latestSignalWords(); }

 private:
  TerminalDevice& terminal_;
};

// NO_COLOR set and not empty asks for no colour (nor blink) sequences.
bool colourWanted() {
  const char* noColour = std::getenv("NO_COLOR");
  return noColour == nullptr || noColour[0] == '\0';
}

// Job control needs a thread; without one (no memory, no thread to be had)
// the run goes on, and Ctrl+Z simply stops it as any program.
void startJobControl(std::optional<JobControlSignals>& jobControl, TerminalScreen& screen) {
  try {
    jobControl.emplace(screen);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

int runOnThisHost(std::span<const char* const> words, const LookaheadPlan& plan) {
  // Nothing here but job control's thread takes memory from the heap:
  // running out of it anywhere is then reported by the run itself.
  BreakSignal breakSignal;
  StandardOutputTerminal terminal;
  SignalBreakSource breaks(terminal);
  MonotonicClock clock;
  // Both are safe to call from several threads: neither keeps state of its
  // own beyond the base directory.
  PosixFileSystem host;
  InterruptRetryingFileSystem fileSystem(host);
  TerminalScreen terminalScreen(terminal, colourWanted());
  TranscriptScreen transcriptScreen(terminal);
  const bool onTerminal = terminal.isTerminal();
  ScreenSink& sink = onTerminal ? static_cast<ScreenSink&>(terminalScreen)
                                : static_cast<ScreenSink&>(transcriptScreen);
  // Declared after the screen, so it ends before the screen it reports to.
  std::optional<JobControlSignals> jobControl;
  if (onTerminal) startJobControl(jobControl, terminalScreen);
  TextConsole console(sink, clock, breaks);
  StandardError standardError;
  return runKembrix(words, fileSystem, console, standardError, currentDirectoryName, plan);
}

}  // namespace kembrix
