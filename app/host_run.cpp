#include "app/host_run.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <system_error>

#include "app/hung_run_watch.h"
#include "app/run.h"
#include "console/cell_screen.h"
#include "console/terminal_screen.h"
#include "platform/break_signal.h"
#include "platform/monotonic_clock.h"
#include "platform/standard_error.h"
#include "platform/terminal.h"
// The host's own file system; the host concepts have one header in
// platform/.
#if defined(_WIN32)
#include "platform/windows/windows_file_system.h"
#else
#include "platform/posix/posix_file_system.h"
#endif

namespace kembrix {

namespace {

#if defined(_WIN32)
using HostFileSystem = WindowsFileSystem;
constexpr HostPathRules kThisHostPathRules = kWindowsPathRules;
#else
using HostFileSystem = PosixFileSystem;
constexpr HostPathRules kThisHostPathRules = kPosixPathRules;
#endif

// The break key as the signal handler notes it.
class SignalBreakSource : public BreakSource {
 public:
  explicit SignalBreakSource(TerminalDevice& terminal) : terminal_(terminal) {}
  bool takeRequest() override {
    const bool taken = BreakSignal::takeRequest();
    if (taken) acted_.store(true, std::memory_order_relaxed);
    return taken;
  }
  // Whether a break came during the run: one waiting, or one the run took
  // and is ending on.
  bool came() const { return BreakSignal::pending() || acted_.load(std::memory_order_relaxed); }
  bool pending() override { return BreakSignal::pending(); }
  void discardWaitingKeys() override { terminal_.discardPendingInput(); }
  std::string whatStopped() override { return BreakSignal::latestSignalWords(); }

 private:
  TerminalDevice& terminal_;
  std::atomic<bool> acted_{false};
};

// NO_COLOR set and not empty asks for no colour (nor blink) sequences.
bool colourWanted() {
  const char* noColour = std::getenv("NO_COLOR");
  return noColour == nullptr || noColour[0] == '\0';
}

// Job control needs a thread; without one (no memory, no thread to be had)
// the run goes on, and Ctrl+Z simply stops it as any program.
void startJobControl(std::optional<JobControlSignals>& jobControl, JobControlListener& screen) {
  try {
    jobControl.emplace(screen);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
}

// The watch needs a thread; without one the run goes on, and a break still
// ends it wherever no host call hangs.
void startHungRunWatch(std::optional<HungRunWatch>& watch, NewFileTracker& tracker,
                       const SignalBreakSource& breaks, DiagnosticChannel& standardError,
                       JobControlListener* screen) {
  HungRunWatch::Hooks hooks;
  hooks.breakCame = [&breaks] { return breaks.came(); };
  hooks.whatStopped = [] { return BreakSignal::latestSignalWords(); };
  hooks.restoreTerminal = [screen] {
    if (screen != nullptr) screen->suspending();
  };
  // The stuck thread is left behind: nothing may wait for it, not even the
  // destructors that an ordinary exit runs.
  hooks.endProcess = [] { std::_Exit(0); };
  try {
    watch.emplace(tracker, standardError, std::move(hooks));
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

int runOnThisHost(std::span<const char* const> words, const LookaheadPlan& plan) {
  // Nothing here but the terminal's host state, taken before anything is
  // opened, and job control's thread takes memory from the heap: running
  // out of it anywhere later is then reported by the run itself.
  BreakSignal breakSignal;
  StandardOutputTerminal terminal;
  SignalBreakSource breaks(terminal);
  MonotonicClock clock;
  // Both are safe to call from several threads: neither keeps state of its
  // own beyond the base directory.
  HostFileSystem host;
  InterruptRetryingFileSystem fileSystem(host);
  // A console drawn cell by cell (Windows), else a terminal taking
  // sequences, else the plain transcript at the end.
  CellConsole* const cells = terminal.cellConsole();
  std::optional<CellScreen> cellScreen;
  if (cells != nullptr) cellScreen.emplace(*cells, colourWanted());
  TerminalScreen terminalScreen(terminal, colourWanted());
  TranscriptScreen transcriptScreen(terminal);
  const bool onTerminal = !cellScreen && terminal.isTerminal();
  ScreenSink* sink = &transcriptScreen;
  JobControlListener* listener = nullptr;
  if (cellScreen) {
    sink = &*cellScreen;
    listener = &*cellScreen;
  } else if (onTerminal) {
    sink = &terminalScreen;
    listener = &terminalScreen;
  }
  // Declared after the screens, so it ends before the screen it reports to.
  std::optional<JobControlSignals> jobControl;
  if (listener != nullptr) startJobControl(jobControl, *listener);
  TextConsole console(*sink, clock, breaks);
  StandardError standardError;
  NewFileTracker tracker(fileSystem);
  std::optional<HungRunWatch> watch;
  startHungRunWatch(watch, tracker, breaks, standardError, listener);
  const int status = runKembrix(words, tracker, console, standardError, currentDirectoryName, plan,
                                kThisHostPathRules);
  if (watch) watch->finish();
  return status;
}

}  // namespace kembrix
