#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "areas/area_record.h"
#include "areas/measure_area.h"
#include "dos/errors.h"
#include "platform/diagnostic_channel.h"
#include "platform/host_traits.h"
#include "settings/configuration.h"
#include "settings/run_settings.h"

namespace kembrix {

// The lines a run writes to standard error after the console has closed:
// first how the run ended when that needs the sysop (a failure and, where
// the cause is plain, its fix; not set up; a break), then the warnings, at
// most kMostWarnings and a count of the rest. Every line is composed from
// what the run carried up (the failure's subject, an area's notes), never
// looked up again. Each line is made displayable UTF-8 as it is composed:
// the BBS's texts as code page 437 glyphs byte for byte, host paths as
// UTF-8, nothing that a terminal would take as a control or that is an
// invisible format character. writeTo() sends them, each line
// "kembrix: ..." ended by LF. A healthy run adds nothing, and nothing is
// written then. Host paths are shown with the separator of `rules`.
class RunDiagnostics {
 public:
  static constexpr std::size_t kMostWarnings = 20;

  explicit RunDiagnostics(HostPathRules rules) : rules_(rules) {}

  // A run-time failure. `settings` tells whether the BBS root holds an LF.
  void failed(const RunFailure& failure, const RunSettings& settings);
  void outOfMemory();
  void notSetUp(const ConfigurationResult& configuration, std::string_view currentDirectory);
  // A break; `displayHostPath` is the display file being written ("" when
  // none was created yet), `displayComplete` whether it was finished.
  void stopped(std::string_view what, const std::string& displayHostPath, bool displayComplete);

  // The warnings an area's measurement gives (none for a healthy area).
  void noteArea(const AreaRecord& record, const AreaNotes& notes, bool measured);
  // A drive line whose directory does not exist.
  void noteMissingDriveDirectory(char drive, const DriveLine& line);
  // KEMBRIX.CFG began with a UTF-8 byte-order mark; `bbsRoot` is line 1 as
  // read, the mark's bytes at its start.
  void noteByteOrderMark(const std::string& bbsRoot);
  // KEMBRIX.CFG was saved as UTF-16; `bbsRoot` is line 1 as read.
  void noteUtf16Configuration(const std::string& bbsRoot);
  // An area line is written for `record`: a name wider than its column
  // pushes the area's numbers onto a second line.
  void noteAreaName(const AreaRecord& record);
  // The level text, once read: one that is not a plain number says what it
  // reads as and which display file it names; one that looks like an option
  // ("--help") points to the manual.
  void noteLevelText(const RunSettings& settings);
  // The display file's host path, once looked up: the level text's warning
  // names the file by it, so that a file written by mistake can be removed.
  void noteDisplayFile(const std::string& hostPath);
  // The area database's name was not there (its DOS and host paths).
  void noteMissingDatabase(const FailureSubject& paths);
  // A device, FIFO or socket at the database's name: read as no area, like
  // a missing database.
  void noteDatabaseNotRegular(const FailureSubject& paths);
  // The display file was put in place, but its directory not synced after.
  void noteUnsyncedDisplayDirectory(const std::string& displayHostPath, const HostStatus& refused);

  bool empty() const { return ending_.empty() && warnings_.empty(); }
  // All lines, displayable, as they go to standard error.
  std::string text() const;
  void writeTo(DiagnosticChannel& channel) const;

 private:
  void warn(std::string line);
  void addWarning(std::string line);

  // The level text's warning, kept to be named again by noteDisplayFile().
  struct LevelTextWarning {
    std::size_t index = 0;  // in warnings_
    std::string levelText;
    std::int32_t levelLimit = 0;
    std::string displayName;
  };

  HostPathRules rules_;
  std::vector<std::string> ending_;
  std::vector<std::string> warnings_;
  std::size_t moreWarnings_ = 0;
  std::optional<LevelTextWarning> levelTextWarning_;
};

}  // namespace kembrix
