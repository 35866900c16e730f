#include <csignal>
#include <cstdlib>
#include <new>
#include <optional>
#include <span>
#include <system_error>

#include "app/run.h"
#include "console/terminal_screen.h"
#include "platform/break_signal.h"
#include "platform/clock.h"
#include "platform/posix_file_system.h"
#include "platform/standard_error.h"
#include "platform/terminal.h"

namespace {

// The break key as the signal handler notes it.
class SignalBreakSource : public BreakSource {
 public:
  explicit SignalBreakSource(TerminalDevice& terminal) : terminal_(terminal) {}
  bool takeRequest() override { return BreakSignal::takeRequest(); }
  void discardWaitingKeys() override { terminal_.discardPendingInput(); }
  std::string whatStopped() override {
    switch (BreakSignal::latestSignal()) {
      case SIGINT:
        return "SIGINT (Ctrl+C)";
      case SIGTERM:
        return "SIGTERM";
      case SIGHUP:
        return "SIGHUP (the terminal hung up)";
      default:
        return "a break signal";
    }
  }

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

int runOnThisHost(std::span<const char* const> words) {
  // Nothing here but job control's thread takes memory from the heap:
  // running out of it anywhere is then reported by the run itself.
  BreakSignal breakSignal;
  StandardOutputTerminal terminal;
  SignalBreakSource breaks(terminal);
  MonotonicClock clock;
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
  return runKembrix(words, fileSystem, console, standardError, currentDirectoryName);
}

}  // namespace

int main(int argc, char** argv) {
  // A file of the BBS must never land on descriptor 1 or 2.
  keepStandardDescriptorsOpen();
  const std::span<const char* const> words(argv + (argc > 0 ? 1 : 0),
                                           static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  try {
    return runOnThisHost(words);
  } catch (const std::bad_alloc&) {
    return 0;  // the run already ended as well as it could; the status stays 0
  }
}
