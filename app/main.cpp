#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/run.h"
#include "console/terminal_screen.h"
#include "platform/break_signal.h"
#include "platform/clock.h"
#include "platform/posix_file_system.h"
#include "platform/terminal.h"
#include "settings/level_argument.h"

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

// NO_COLOR set and not empty asks for no colour (nor blink) sequences.
bool colourWanted() {
  const char* noColour = std::getenv("NO_COLOR");
  return noColour == nullptr || noColour[0] == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  BreakSignal breakSignal;
  StandardOutputTerminal terminal;
  SignalBreakSource breaks(terminal);
  MonotonicClock clock;
  PosixFileSystem fileSystem;
  std::unique_ptr<ScreenSink> sink;
  // Declared after the sink, so it ends before the screen it reports to.
  std::optional<JobControlSignals> jobControl;
  if (terminal.isTerminal()) {
    auto screen = std::make_unique<TerminalScreen>(terminal, colourWanted());
    jobControl.emplace(*screen);
    sink = std::move(screen);
  } else {
    sink = std::make_unique<TranscriptScreen>(terminal);
  }
  TextConsole console(*sink, clock, breaks);
  return runKembrix(argumentTextFromWords(words), fileSystem, console);
}
