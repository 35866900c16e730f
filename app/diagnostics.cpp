#include "app/diagnostics.h"

#include <algorithm>
#include <limits>

#include "display/display_file.h"
#include "dos/ascii.h"
#include "dos/cp437.h"

namespace kembrix {

namespace {

// Every line is put together from the program's own words (ASCII) and two
// kinds of outside text, each made displayable as it is added: the BBS's
// own text (area names, listing entries, DOS paths), code page 437 byte for
// byte, and the host's (its paths), UTF-8 where it is well formed.
// Host paths are shown in the host's own terms: with its separator only
// (Windows takes "/" as one too, and no Windows name holds it).
struct HostText {
  char separator = '/';
  std::string operator()(std::string_view text) const {
    std::string shown = displayableUtf8(text);
    if (separator != '/') std::replace(shown.begin(), shown.end(), '/', separator);
    return shown;
  }
};

std::string bbs(std::string_view text) { return cp437TextToUtf8(text); }

std::string areaText(std::int64_t number, const std::string& name) {
  return "area " + std::to_string(number) + " \"" + bbs(name) + "\"";
}

std::string driveText(char drive) { return std::string(1, drive) + ":"; }

bool isMissingPath(int errorNumber) {
  return errorNumber == error_number::kFileNotFound || errorNumber == error_number::kPathNotFound;
}

// Words for an error number, for a failure whose host gave no reason.
std::string errorNumberWords(int errorNumber) {
  switch (errorNumber) {
    case error_number::kIllegalArgument:
      return "the screen refused an argument";
    case error_number::kOutOfMemory:
      return "out of memory";
    case error_number::kDiskFull:
      return "a write stored fewer bytes than it was given (disk full)";
    case error_number::kBadFileName:
      return "bad file name";
    case error_number::kPathNotFound:
      return "path not found";
    default:
      return "";
  }
}

// What failed, up to the path as the BBS wrote it: the screen's report (as
// a line of standard error), the operation in words and the area being
// measured.
std::string failureStart(const RunFailure& failure) {
  const FailureSubject& subject = failure.subject();
  std::string line = "error ";
  line += errorReportNumbers(failure.errorNumber(), failure.location());
  std::string_view words = locationWords(failure.location());
  if (!words.empty()) line += ": " + std::string(words);
  if (subject.areaNumber != 0) line += ": " + areaText(subject.areaNumber, subject.areaName);
  // The DOS path, unless the host path says the same.
  if (!subject.dosPath.empty() && subject.dosPath != subject.hostPath) {
    line += ": " + bbs(subject.dosPath);
  }
  return line;
}

// A leading "~" is a shell's; the host path is used as written.
std::string tildeNote(const std::string& hostDirectory) {
  if (hostDirectory.empty() || hostDirectory[0] != '~') return "";
  return "; a \"~\" is not expanded here: write the directory in full";
}

std::string driveLineText(const HostText& host, char drive, const DriveLine& line) {
  return "line " + std::to_string(line.lineNumber) + " of KEMBRIX.CFG maps drive " +
         driveText(drive) + " to " + host(line.hostDirectory);
}

std::string missingDriveDirectoryWarning(const HostText& host, char drive, const DriveLine& line) {
  return "warning: " + driveLineText(host, drive, line) + ", which does not exist" +
         tildeNote(line.hostDirectory);
}

// A path that needed a drive line's directory, which failed to open: the
// drive line and the host's reason say it all, in one line.
std::string driveDirectoryFailureLine(const HostText& host, const RunFailure& failure) {
  const FailureSubject& subject = failure.subject();
  const DriveStart& start = subject.start;
  std::string line = failureStart(failure) + ": " +
                     driveLineText(host, start.drive, DriveLine{start.hostDirectory, start.line});
  if (subject.reasonIsPredicate) {
    line += ", which " + subject.reason;
  } else {
    line += ", which cannot be opened: " + subject.reason;
  }
  return line + tildeNote(start.hostDirectory);
}

std::string failureLine(const HostText& host, const RunFailure& failure) {
  const FailureSubject& subject = failure.subject();
  std::string line = failureStart(failure);
  std::string reason =
      subject.reason.empty() ? errorNumberWords(failure.errorNumber()) : subject.reason;
  if (!subject.hostPath.empty()) {
    line += ": " + host(subject.hostPath);
    if (!reason.empty()) line += (subject.reasonIsPredicate ? " " : ": ") + reason;
  } else if (!reason.empty()) {
    line += ": " + reason;
  }
  return line;
}

// A BBS root written "~/bbs", as in a shell, starts at a directory named
// "~" in the current one: the fix for a path on the root that is not there.
std::string bbsRootTildeFix(const RunFailure& failure, const RunSettings& settings) {
  const std::string& root = settings.bbsRoot;
  if (root.empty() || root[0] != '~' || !isMissingPath(failure.errorNumber())) return "";
  if (!failure.subject().dosPath.starts_with(root)) return "";
  return "line 1 of KEMBRIX.CFG, the BBS root, starts with \"~\", which is not expanded here: "
         "write the directory in full";
}

// The fix, where the cause is plain; "" otherwise.
std::string fixLine(const HostText& host, const RunFailure& failure, const RunSettings& settings) {
  const FailureSubject& subject = failure.subject();
  if (settings.bbsRoot.find('\n') != std::string::npos) {
    return "KEMBRIX.CFG has LF line ends; it needs CR LF (line 1 now runs on to the end of the "
           "file)";
  }
  if (!subject.fix.empty()) return host(subject.fix);
  if (std::string fix = bbsRootTildeFix(failure, settings); !fix.empty()) return fix;
  if (subject.listingLine != 0 && failure.errorNumber() == error_number::kBadFileName) {
    return "line " + std::to_string(subject.listingLine) + " of " + host(subject.listingHostPath) +
           " names \"" + bbs(subject.entry) + "\"; a file name cannot hold \"*\" or \"?\"";
  }
  const DriveStart& start = subject.start;
  // Where an unmapped letter is the host's own drive, no line is missing.
  if (start.drive != 0 && !start.mapped && !start.hostDrive &&
      isMissingPath(failure.errorNumber())) {
    return "drive " + driveText(start.drive) + " is not mapped; a line \"" +
           driveText(start.drive) +
           " <host directory>\" after the second line of KEMBRIX.CFG maps it";
  }
  return "";
}

std::string hostPathOrDot(const HostText& host, const std::string& hostPath) {
  return hostPath.empty() ? "." : host(hostPath);
}

// Digits, after a minus sign or none: a level text that reads as itself.
bool isPlainNumber(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  return !text.empty() && std::all_of(text.begin(), text.end(), isAsciiDigit);
}

// "-h", "--help", "/?": what asks other programs for their usage.
bool looksLikeAnOption(std::string_view text) {
  if (text.starts_with("/?")) return true;
  return text.size() >= 2 && text[0] == '-' && !isAsciiDigit(text[1]) && text[1] != '.';
}

// `displayFile` is displayable already: its name, or its host path once known.
std::string levelTextLine(const std::string& levelText, std::int32_t levelLimit,
                          const std::string& displayFile) {
  return "the level text \"" + bbs(levelText) + "\" is not a plain number: it reads as level " +
         std::to_string(levelLimit) + " and names the display file " + displayFile +
         " (kembrix takes no options: its argument is the level" +
         (looksLikeAnOption(levelText) ? "; see man kembrix)" : ")");
}

}  // namespace

void RunDiagnostics::failed(const RunFailure& failure, const RunSettings& settings) {
  const HostText host{rules_.separator};
  const FailureSubject& subject = failure.subject();
  if (subject.atDriveDirectory) {
    ending_.push_back(driveDirectoryFailureLine(host, failure));
    // The failure's line says what the drive line's warning would.
    const DriveLine line{subject.start.hostDirectory, subject.start.line};
    std::erase(warnings_, missingDriveDirectoryWarning(host, subject.start.drive, line));
    return;
  }
  ending_.push_back(failureLine(host, failure));
  if (std::string fix = fixLine(host, failure, settings); !fix.empty()) ending_.push_back(fix);
}

void RunDiagnostics::outOfMemory() {
  ending_.push_back("error " + std::to_string(error_number::kOutOfMemory) + ": out of memory");
}

void RunDiagnostics::notSetUp(const ConfigurationResult& configuration,
                              std::string_view currentDirectory) {
  const HostText host{rules_.separator};
  std::string where = currentDirectory.empty() ? "the current directory"
                                               : "the current directory " + host(currentDirectory);
  if (configuration.state == ConfigurationResult::State::empty) {
    ending_.push_back("not set up: " + host(configuration.hostPath) + " in " + where + " is empty");
  } else {
    ending_.push_back("not set up: there is no KEMBRIX.CFG in " + where);
  }
}

void RunDiagnostics::stopped(std::string_view what, const std::string& displayHostPath,
                             bool displayComplete) {
  const HostText host{rules_.separator};
  std::string line = "stopped by " + std::string(what);
  if (displayHostPath.empty()) {
    line += " before the display file was written";
  } else if (displayComplete) {
    line += " after the display file " + host(displayHostPath) + " was complete";
  } else {
    line += "; the display file " + host(displayHostPath) + " was left as it was";
  }
  ending_.push_back(line);
}

void RunDiagnostics::warn(std::string line) { addWarning("warning: " + std::move(line)); }

void RunDiagnostics::addWarning(std::string line) {
  if (warnings_.size() < kMostWarnings) {
    warnings_.push_back(std::move(line));
  } else {
    ++moreWarnings_;
  }
}

void RunDiagnostics::noteArea(const AreaRecord& record, const AreaNotes& notes, bool measured) {
  const HostText host{rules_.separator};
  const std::string area = areaText(record.number, record.name);
  const FailureSubject& listing = notes.listing.subject;
  if (!measured) {
    std::string line = area + " is left out: its listing " + bbs(record.listingPath) + " (" +
                       host(listing.hostPath) + ")" +
                       (notes.listing.found ? " is empty" : " does not exist");
    if (!notes.listing.found && listing.start.drive != 0 && !listing.start.mapped &&
        !listing.start.hostDrive) {
      line += "; drive " + driveText(listing.start.drive) + " is not mapped";
    }
    warn(std::move(line));
    return;
  }
  if (notes.linefeedOnly) {
    warn(area + ": the listing " + host(listing.hostPath) +
         " has LF line ends, so it counts as one entry, as the BBS counts it; it needs CR LF");
  }
  // An LF listing's one entry names no real file; the line ends are the cause.
  if (notes.namedFiles > 0 && notes.foundFiles == 0 && !notes.linefeedOnly) {
    std::string line = area + ": none of the " + std::to_string(notes.namedFiles) +
                       (notes.namedFiles == 1 ? " file" : " files") +
                       " its listing names exists in " + bbs(record.directory) + " (" +
                       hostPathOrDot(host, notes.directoryHostPath) + ")";
    const DriveStart& start = notes.directoryStart;
    if (start.drive != 0 && !start.mapped && !start.hostDrive) {
      line += "; drive " + driveText(start.drive) + " is not mapped";
    } else if (start.mapped && notes.directoryEmpty) {
      // Only a directory with nothing in it says the drive may be missing.
      line +=
          "; is drive " + driveText(start.drive) + " (" + host(start.hostDirectory) + ") mounted?";
    }
    warn(std::move(line));
  }
  if (notes.byteTotalCapped) {
    warn(area + ": its files take more than " +
         std::to_string(std::numeric_limits<std::uint64_t>::max()) +
         " bytes in all; the list shows that number");
  }
}

void RunDiagnostics::noteMissingDatabase(const FailureSubject& paths) {
  const HostText host{rules_.separator};
  warn("the area database " + bbs(paths.dosPath) + " (" + host(paths.hostPath) +
       ") does not exist, so the list holds no area");
}

void RunDiagnostics::noteDatabaseNotRegular(const FailureSubject& paths) {
  const HostText host{rules_.separator};
  warn("the area database " + bbs(paths.dosPath) + " (" + host(paths.hostPath) +
       ") is not a regular file (a device, FIFO or socket is never read), so the list holds no "
       "area");
}

void RunDiagnostics::noteUnsyncedDisplayDirectory(const std::string& displayHostPath,
                                                  const HostStatus& refused) {
  const HostText host{rules_.separator};
  warn("the new display file " + host(displayHostPath) +
       " is in place, but its directory could not be synced (" +
       hostReasonWords(refused.error, refused.hostCode) +
       "): a power cut now could bring back the old one");
}

void RunDiagnostics::noteMissingDriveDirectory(char drive, const DriveLine& line) {
  const HostText host{rules_.separator};
  addWarning(missingDriveDirectoryWarning(host, drive, line));
}

void RunDiagnostics::noteByteOrderMark(const std::string& bbsRoot) {
  warn(
      "KEMBRIX.CFG starts with a UTF-8 byte-order mark, which an editor does not show: line 1 "
      "reads as \"" +
      // The BBS's text, the mark included, as its code page 437 glyphs: the
      // mark itself would show as nothing.
      bbs(bbsRoot) + "\"; save the file without the mark");
}

void RunDiagnostics::noteUtf16Configuration(const std::string& bbsRoot) {
  warn(
      "KEMBRIX.CFG is saved as UTF-16 (\"Unicode\" in Notepad), so every other byte is a 0: "
      "line 1 reads as \"" +
      bbs(bbsRoot) +
      "\"; save the file as plain text (\"ANSI\" in Notepad, or iconv -f UTF-16 -t CP437)");
}

void RunDiagnostics::noteAreaName(const AreaRecord& record) {
  if (record.name.size() <= kAreaNameWidth) return;
  warn(areaText(record.number, record.name) + ": the name is " +
       std::to_string(record.name.size()) + " characters, wider than its column of " +
       std::to_string(kAreaNameWidth) + ", so callers see the area's numbers on a second line");
}

void RunDiagnostics::noteLevelText(const RunSettings& settings) {
  if (isPlainNumber(settings.levelText)) return;
  LevelTextWarning level{warnings_.size(), settings.levelText, settings.levelLimit,
                         DisplayFile::nameFor(settings)};
  warn(levelTextLine(level.levelText, level.levelLimit, bbs(level.displayName)));
  if (warnings_.size() > level.index) levelTextWarning_ = std::move(level);
}

void RunDiagnostics::noteDisplayFile(const std::string& hostPath) {
  if (!levelTextWarning_ || hostPath.empty()) return;
  const LevelTextWarning& level = *levelTextWarning_;
  const HostText host{rules_.separator};
  warnings_[level.index] =
      "warning: " + levelTextLine(level.levelText, level.levelLimit, host(hostPath));
}

std::string RunDiagnostics::text() const {
  std::string out;
  auto add = [&](const std::string& line) {
    out += "kembrix: ";
    out += line;
    out += '\n';
  };
  for (const std::string& line : ending_) add(line);
  for (const std::string& line : warnings_) add(line);
  if (moreWarnings_ > 0) {
    add("and " + std::to_string(moreWarnings_) + " more warning" + (moreWarnings_ == 1 ? "" : "s"));
  }
  return out;
}

void RunDiagnostics::writeTo(DiagnosticChannel& channel) const {
  if (!empty()) channel.send(text());
}

}  // namespace kembrix
