#include "settings/configuration.h"

#include <array>
#include <string>

#include "platform/errors.h"
#include "platform/path_resolver.h"

namespace {

constexpr char kConfigurationName[] = "KEMBRIX.CFG";
constexpr std::size_t kLongestText = 32750;
constexpr char kEndOfFile = 26;

// Reads the first two lines: CR ends a line, an LF right after it
// belongs to that end, any other LF is text; Ctrl-Z ends the file.
std::array<std::string, 2> readFirstTwoLines(FileSystem& fs, FileHandle& file) {
  std::array<std::string, 2> lines;
  std::size_t line = 0;
  bool afterCarriageReturn = false;
  std::array<char, 4096> block;
  while (line < lines.size()) {
    HostResult<std::size_t> got = fs.read(file.fd(), block.data(), block.size());
    if (!got.ok()) failWithErrno(got.error, Location::configurationRead);
    if (got.value == 0) break;
    for (std::size_t i = 0; i < got.value && line < lines.size(); ++i) {
      char c = block[i];
      if (c == kEndOfFile) return lines;
      if (c == '\n' && afterCarriageReturn) {
        afterCarriageReturn = false;
        continue;
      }
      afterCarriageReturn = c == '\r';
      if (c == '\r') {
        ++line;
        continue;
      }
      if (lines[line].size() == kLongestText) {
        throw RunFailure(error_number::kTextTooLong, Location::configurationLineTooLong);
      }
      lines[line] += c;
    }
  }
  return lines;
}

}  // namespace

bool loadConfiguration(FileSystem& fs, RunSettings& settings) {
  std::optional<OpenedFile> file = openExistingForReading(
      fs, kConfigurationName, Location::configurationLookup, Location::configurationOpen);
  if (!file) return false;

  std::array<std::string, 2> lines = readFirstTwoLines(fs, file->handle);
  if (int err = file->handle.close(); err != 0) failWithErrno(err, Location::configurationClose);

  settings.bbsRoot = std::move(lines[0]);
  if (settings.bbsRoot.empty() || settings.bbsRoot.back() != '\\') settings.bbsRoot += '\\';
  settings.sysopName = std::move(lines[1]);
  return true;
}
