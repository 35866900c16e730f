#include <memory>
#include <string>
#include <vector>

#include "app/run.h"
#include "console/terminal_screen.h"
#include "platform/break_signal.h"
#include "platform/clock.h"
#include "platform/posix_file_system.h"
#include "platform/standard_error.h"
#include "platform/terminal.h"
#include "settings/level_argument.h"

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

}  // namespace

int main(int argc, char** argv) {
  keepStandardDescriptorsOpen();
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  BreakSignal breakSignal;
  StandardOutputTerminal terminal;
  SignalBreakSource breaks(terminal);
  MonotonicClock clock;
  PosixFileSystem fileSystem;
  std::unique_ptr<ScreenSink> sink;
  if (terminal.isTerminal()) {
    sink = std::make_unique<TerminalScreen>(terminal);
  } else {
    sink = std::make_unique<TranscriptScreen>(terminal);
  }
  TextConsole console(*sink, clock, breaks);
  StandardError standardError;
  return runKembrix(argumentTextFromWords(words), fileSystem, console, standardError,
                    currentDirectoryName());
}
