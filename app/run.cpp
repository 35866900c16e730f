#include "app/run.h"

#include <new>

#include "areas/area_file.h"
#include "areas/area_lookahead.h"
#include "console/progress_screen.h"
#include "display/display_file.h"
#include "platform/errors.h"
#include "settings/configuration.h"
#include "settings/level_argument.h"

namespace {

// Every listed record is shown, measured and, when it has a listing, written,
// in database order on this thread; workers may have measured it already.
void walkAreas(FileSystem& fs, const RunSettings& settings, const LookaheadPlan& plan,
               AreaFile& areas, DisplayFile& display, ProgressScreen& screen) {
  AreaLookahead ahead(fs, settings, plan);
  AreaRecord record;
  for (;;) {
    PassResult pass = areas.next(settings.levelLimit, record);
    if (pass == PassResult::end) return;
    if (pass == PassResult::listed) {
      screen.showAreaNumber(record.number);
      AreaMeasurement measured = ahead.measure(record);
      if (measured.totals) display.addArea(record, *measured.totals, areas.atEnd());
    }
    if (areas.atEnd()) return;
  }
}

void mainSequence(std::string_view argumentText, FileSystem& fs, const LookaheadPlan& plan,
                  ProgressScreen& screen) {
  RunSettings settings;
  readLevelArgument(argumentText, settings);
  screen.showBanner(settings.levelText);
  if (!loadConfiguration(fs, settings)) {
    screen.showNotSetUp();
    return;
  }
  // The database is opened first, so one that cannot be opened leaves an
  // earlier display file as it was.
  AreaFile areas(fs);
  areas.open(settings);
  DisplayFile display(fs);
  display.open(settings);
  walkAreas(fs, settings, plan, areas, display, screen);
  display.close();
  areas.close();
  screen.showFinish();
}

void reportFailure(ProgressScreen& screen, int errorNumber, Location location) {
  try {
    screen.showError(errorNumber, static_cast<int>(location));
  } catch (const BreakRequested&) {
    // The break key was pressed just before the report: end silently.
  } catch (const std::bad_alloc&) {
    // Not even the report could be drawn; the run still ends as it should.
  }
}

template <typename ArgumentText>
int runGuarded(ArgumentText argumentText, FileSystem& fs, TextConsole& console,
               const LookaheadPlan& plan) {
  ProgressScreen screen(console);
  console.open();
  try {
    mainSequence(argumentText(), fs, plan, screen);
  } catch (const RunFailure& failure) {
    reportFailure(screen, failure.errorNumber(), static_cast<Location>(failure.location()));
  } catch (const BreakRequested&) {
    // Files are closed by now; the screen stays as it was.
  } catch (const std::bad_alloc&) {
    reportFailure(screen, error_number::kOutOfMemory, Location::none);
  }
  try {
    console.close();
  } catch (const std::bad_alloc&) {
    // The final screen could not be shown; files are closed already.
  }
  return 0;
}

}  // namespace

int runKembrix(std::span<const char* const> words, FileSystem& fs, TextConsole& console,
               const LookaheadPlan& plan) {
  return runGuarded([words] { return argumentTextFromWords(words); }, fs, console, plan);
}

int runKembrix(std::string_view argumentText, FileSystem& fs, TextConsole& console,
               const LookaheadPlan& plan) {
  return runGuarded([argumentText] { return argumentText; }, fs, console, plan);
}
