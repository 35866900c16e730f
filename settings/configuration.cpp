/*
 * Reads the configuration file into the run's settings: the first line is the BBS root, the second
 * the sysop's name, and a later line may give a drive letter its path. Blocks of bytes are split
 * into lines and passed to a collector, which keeps the first two and turns the rest into drive
 * entries. The settings are written only once the file has been read and closed, so a missing,
 * empty or failing file leaves them as they were.
 */
#include "settings/configuration.h"

#include <array>
#include <string>
#include <string_view>

#include "dos/errors.h"
#include "dos/path_resolver.h"

namespace kembrix {

namespace {

constexpr char kConfigurationName[] = "KEMBRIX.CFG";
constexpr std::size_t kLongestText = 32750;
constexpr char kEndOfFile = 26;
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// A drive line, or nothing when the line has another form.
void takeDriveLine(const std::string& line, int lineNumber, DriveMap& drives) {
  // Four characters are the least that hold a letter, a colon, a blank and some path; the size
  // test also keeps the indexes after it inside the line.
  if (line.size() < 4 || line[1] != ':' || !isBlankOrTab(line[2])) return;
  const char drive = driveLetter(line[0]);
  if (drive == 0) return;
  std::size_t start = 2;
  while (start < line.size() && isBlankOrTab(line[start])) ++start;
  // For "D:  E:\FILES " start is 4 and end becomes 12, leaving "E:\FILES"; blanks inside the path
  // stay.
  std::size_t end = line.size();
  while (end > start && isBlankOrTab(line[end - 1])) --end;
  if (end == start) return;
  // The first line for a letter counts.
  drives.try_emplace(drive, DriveLine{line.substr(start, end - start), lineNumber});
}

// The lines of KEMBRIX.CFG as they arrive: the first two kept whole, the
// later ones offered as drive lines.
class LineCollector {
 public:
  explicit LineCollector(DriveMap& drives) : drives_(drives) {}

  void add(char c) {
    if (lineNumber_ <= 2) {
      std::string& line = firstTwo_[static_cast<std::size_t>(lineNumber_ - 1)];
      // Tested before adding, so a line of exactly kLongestText bytes is accepted and one more
      // byte fails the run.
      if (line.size() == kLongestText) {
        throw RunFailure(error_number::kTextTooLong, Location::configurationLineTooLong);
      }
      line += c;
    } else if (later_.size() < kLongestDriveLine) {
      later_ += c;
    } else {
      // endLine then drops the whole line, since a cut one would name another path.
      tooLong_ = true;
    }
  }
  void endLine() {
    if (lineNumber_ > 2 && !tooLong_) takeDriveLine(later_, lineNumber_, drives_);
    later_.clear();
    tooLong_ = false;
    ++lineNumber_;
  }
  std::array<std::string, 2>& firstTwo() { return firstTwo_; }

 private:
  DriveMap& drives_;
  std::array<std::string, 2> firstTwo_;
  std::string later_;
  bool tooLong_ = false;
  int lineNumber_ = 1;
};

// Reads every line: CR ends a line, an LF right after it belongs to that
// end, any other LF is text; Ctrl-Z ends the file.
void readLines(FileSystem& fs, FileHandle& file, LineCollector& lines) {
  // Kept across blocks, since a CR can end one block and its LF begin the next.
  bool afterCarriageReturn = false;
  std::array<char, 4096> block;
  for (;;) {
    HostResult<std::size_t> got = fs.read(file.fd(), block);
    if (!got.ok()) failWith(got, Location::configurationRead);
    if (got.value == 0) break;
    for (std::size_t i = 0; i < got.value; ++i) {
      char c = block[i];
      if (c == kEndOfFile) {
        lines.endLine();
        return;
      }
      if (c == '\n' && afterCarriageReturn) {
        // Cleared so that only one LF is skipped: in CR LF LF the second is text of the next line.
        afterCarriageReturn = false;
        continue;
      }
      afterCarriageReturn = c == '\r';
      if (c == '\r') {
        lines.endLine();
        continue;
      }
      lines.add(c);
    }
  }
  lines.endLine();  // a last line without a line end
}

}  // namespace

ConfigurationResult loadConfiguration(FileSystem& fs, RunSettings& settings) {
  LookedUp about;
  std::optional<OpenedFile> file =
      openExistingForReading(fs, PathStarts{}, kConfigurationName, Location::configurationLookup,
                             Location::configurationOpen, EmptyFile::notOpened, &about);
  ConfigurationResult result;
  result.hostPath = about.subject.hostPath;
  if (!file) {
    result.state =
        about.found ? ConfigurationResult::State::empty : ConfigurationResult::State::missing;
    return result;
  }

  DriveMap drives;
  LineCollector lines(drives);
  try {
    readLines(fs, file->handle, lines);
    // Closed inside the try so that a failed close also gets the file's details.
    if (HostStatus closed = file->handle.close(); !closed.ok()) {
      failWith(closed, Location::configurationClose);
    }
  } catch (RunFailure& failure) {
    addMissingDetails(failure.subject(), about.subject);
    throw;
  }

  std::array<std::string, 2>& firstTwo = lines.firstTwo();
  result.startsWithByteOrderMark = firstTwo[0].starts_with(kUtf8ByteOrderMark);
  result.savedAsUtf16 = firstTwo[0].starts_with(kUtf16LittleEndianMark) ||
                        firstTwo[0].starts_with(kUtf16BigEndianMark);
  settings.bbsRoot = std::move(firstTwo[0]);
  // "C:\BBS" becomes "C:\BBS\", and an empty first line becomes "\".
  if (settings.bbsRoot.empty() || settings.bbsRoot.back() != '\\') settings.bbsRoot += '\\';
  settings.sysopName = std::move(firstTwo[1]);
  settings.drives = std::move(drives);
  result.state = ConfigurationResult::State::loaded;
  return result;
}

}  // namespace kembrix
