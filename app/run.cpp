#include "app/run.h"

#include <new>

#include "app/diagnostics.h"
#include "areas/area_file.h"
#include "areas/area_lookahead.h"
#include "console/progress_screen.h"
#include "display/display_file.h"
#include "dos/errors.h"
#include "settings/configuration.h"
#include "settings/level_argument.h"

namespace kembrix {

namespace {

// What the run knows about itself when it ends, for the diagnostics.
struct RunState {
  explicit RunState(const HostPathRules& pathRules) : diagnostics(pathRules) {
    settings.pathRules = pathRules;
  }

  RunSettings settings;
  std::string displayHostPath;  // "" until the display file was looked up
  bool displayComplete = false;
  RunDiagnostics diagnostics;
};

// The break key while an area is measured: acted on at once, as the next
// screen write would, since a huge area writes nothing for a long time and
// the new list is discarded anyway.
class BreakWhileMeasuring : public MeasuringStop {
 public:
  explicit BreakWhileMeasuring(TextConsole& console) : console_(console) {}
  void check() override { console_.actOnBreak(); }

 private:
  TextConsole& console_;
};

// Every listed record is shown, measured and, when it has a listing, written,
// in database order on this thread; workers may have measured it already.
// What measuring learnt is noted in the same order.
void walkAreas(FileSystem& fs, const PathStarts& starts, const LookaheadPlan& plan, RunState& state,
               AreaFile& areas, DisplayFile& display, ProgressScreen& screen, MeasuringStop& stop) {
  AreaLookahead ahead(fs, state.settings, starts, plan);
  AreaRecord record;
  for (;;) {
    // A long run of records above the level shows nothing either.
    stop.check();
    PassResult pass = areas.next(state.settings.levelLimit, record);
    if (pass == PassResult::end) return;
    if (pass == PassResult::listed) {
      screen.showAreaNumber(record.number);
      AreaMeasurement measured = ahead.measure(record, &stop);
      state.diagnostics.noteArea(record, measured.notes, measured.totals.has_value());
      if (measured.totals) {
        state.diagnostics.noteAreaName(record);
        display.addArea(record, *measured.totals, areas.atEnd());
      }
    }
    if (areas.atEnd()) return;
  }
}

// A drive line whose directory is missing is worth a warning even when no
// path of this run needs it.
void checkDriveLines(FileSystem& fs, const DriveMap& drives, RunDiagnostics& diagnostics) {
  for (const auto& [drive, line] : drives) {
    HostResult<FileInfo> info = fs.statAt(fs.currentDirectory(), line.hostDirectory);
    bool missing =
        info.ok() ? info.value.kind != FileKind::directory : namesNoDirectoryThere(info.error);
    if (missing) diagnostics.noteMissingDriveDirectory(drive, line);
  }
}

void mainSequence(std::string_view argumentText, const DirectoryName& currentDirectory,
                  FileSystem& fs, const LookaheadPlan& plan, ProgressScreen& screen,
                  MeasuringStop& stop, RunState& state) {
  RunSettings& settings = state.settings;
  readLevelArgument(argumentText, settings);
  state.diagnostics.noteLevelText(settings);
  screen.showBanner(settings.levelText);
  ConfigurationResult configuration = loadConfiguration(fs, settings);
  if (!configuration) {
    state.diagnostics.notSetUp(configuration, currentDirectory());
    screen.showNotSetUp();
    return;
  }
  if (configuration.startsWithByteOrderMark) state.diagnostics.noteByteOrderMark(settings.bbsRoot);
  if (configuration.savedAsUtf16) state.diagnostics.noteUtf16Configuration(settings.bbsRoot);
  checkDriveLines(fs, settings.drives, state.diagnostics);
  const PathStarts starts(settings.drives, settings.bbsRoot, settings.pathRules);
  // The database is opened first, so one that cannot be opened leaves an
  // earlier display file as it was.
  AreaFile areas(fs);
  areas.open(settings, starts);
  if (!areas.exists()) {
    state.diagnostics.noteMissingDatabase(areas.paths());
  } else if (!areas.isRegularFile()) {
    state.diagnostics.noteDatabaseNotRegular(areas.paths());
  }
  DisplayFile display(fs);
  display.open(settings, starts);
  state.displayHostPath = display.hostPath();
  state.diagnostics.noteDisplayFile(state.displayHostPath);
  walkAreas(fs, starts, plan, state, areas, display, screen, stop);
  // The database is closed before the new list takes the old one's place:
  // a failure after that would leave the new list standing.
  areas.close();
  const HostStatus directorySynced = display.close();
  state.displayComplete = true;
  if (!directorySynced.ok()) {
    state.diagnostics.noteUnsyncedDisplayDirectory(display.hostPath(), directorySynced);
  }
  screen.showFinish();
}

// Diagnostics need memory of their own; without it the run still ends as
// it would without them.
template <typename Step>
void withoutFailing(Step step) noexcept {
  try {
    step();
  } catch (const std::bad_alloc&) {
    // Nothing more can be said; the screen has said what it could.
  }
}

void reportFailure(ProgressScreen& screen, int errorNumber, Location location) {
  try {
    screen.showError(errorNumber, location);
  } catch (const BreakRequested&) {
    // The break key was pressed just before the report: end silently.
  } catch (const std::bad_alloc&) {
    // Not even the report could be drawn; the run still ends as it should.
  }
}

template <typename ArgumentText>
int runGuarded(ArgumentText argumentText, FileSystem& fs, TextConsole& console,
               DiagnosticChannel& standardError, const DirectoryName& currentDirectory,
               const LookaheadPlan& plan, const HostPathRules& pathRules) {
  ProgressScreen screen(console);
  BreakWhileMeasuring breakWhileMeasuring(console);
  RunState state(pathRules);
  console.open();
  try {
    mainSequence(argumentText(), currentDirectory, fs, plan, screen, breakWhileMeasuring, state);
  } catch (const RunFailure& failure) {
    withoutFailing([&] { state.diagnostics.failed(failure, state.settings); });
    reportFailure(screen, failure.errorNumber(), failure.location());
  } catch (const BreakRequested& stop) {
    // Files are closed by now; the screen stays as it was.
    withoutFailing([&] {
      state.diagnostics.stopped(stop.stoppedBy(), state.displayHostPath, state.displayComplete);
    });
  } catch (const std::bad_alloc&) {
    withoutFailing([&] { state.diagnostics.outOfMemory(); });
    reportFailure(screen, error_number::kOutOfMemory, Location::none);
  }
  try {
    console.close();
  } catch (const std::bad_alloc&) {
    // The final screen could not be shown; files are closed already.
  }
  // After the screen (or its transcript) is complete.
  withoutFailing([&] { state.diagnostics.writeTo(standardError); });
  return 0;
}

}  // namespace

int runKembrix(std::span<const char* const> words, FileSystem& fs, TextConsole& console,
               DiagnosticChannel& standardError, const DirectoryName& currentDirectory,
               const LookaheadPlan& plan, const HostPathRules& pathRules) {
  return runGuarded([words] { return argumentTextFromWords(words); }, fs, console, standardError,
                    currentDirectory, plan, pathRules);
}

int runKembrix(std::string_view argumentText, FileSystem& fs, TextConsole& console,
               DiagnosticChannel& standardError, const DirectoryName& currentDirectory,
               const LookaheadPlan& plan, const HostPathRules& pathRules) {
  return runGuarded([argumentText] { return argumentText; }, fs, console, standardError,
                    currentDirectory, plan, pathRules);
}

}  // namespace kembrix
