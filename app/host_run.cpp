#include "app/host_run.h"

#include "app/run.h"
#include "console/terminal_screen.h"
#include "platform/break_signal.h"
#include "platform/clock.h"
#include "platform/posix_file_system.h"
#include "platform/terminal.h"

namespace {

// The break key as the signal handler notes it.
class SignalBreakSource : public BreakSource {
 public:
  explicit SignalBreakSource(TerminalDevice& terminal) : terminal_(terminal) {}
  bool takeRequest() override { return BreakSignal::takeRequest(); }
  void discardWaitingKeys() override { terminal_.discardPendingInput(); }

 private:
  TerminalDevice& terminal_;
};

}  // namespace

int runOnThisHost(std::span<const char* const> words, const LookaheadPlan& plan) {
  // Nothing here takes memory from the heap: running out of it anywhere is
  // then reported by the run itself.
  BreakSignal breakSignal;
  StandardOutputTerminal terminal;
  SignalBreakSource breaks(terminal);
  MonotonicClock clock;
  // Both are safe to call from several threads: neither keeps state of its
  // own beyond the base directory.
  PosixFileSystem host;
  InterruptRetryingFileSystem fileSystem(host);
  TerminalScreen terminalScreen(terminal);
  TranscriptScreen transcriptScreen(terminal);
  ScreenSink& sink = terminal.isTerminal() ? static_cast<ScreenSink&>(terminalScreen)
                                           : static_cast<ScreenSink&>(transcriptScreen);
  TextConsole console(sink, clock, breaks);
  return runKembrix(words, fileSystem, console, plan);
}
