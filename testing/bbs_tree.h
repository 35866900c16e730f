#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_console.h"
#include "testing/area_record_bytes.h"
#include "testing/temporary_tree.h"

namespace kembrix {

// A BBS laid out in a fresh temporary directory, removed again at the end
// of the test. Paths given to the verbs are relative to the tree's top,
// which stands in for the current directory of a run.
class BbsTree : public TemporaryTree {
 public:
  // KEMBRIX.CFG with the two lines ended by CR LF.
  void writeConfiguration(const std::string& bbsRoot, const std::string& sysop);
  // A configured BBS below "BBS": KEMBRIX.CFG, BBS/mwork and BBS/display.
  void makeStandardBbs(const std::string& sysop = "The Sysop");
  // Appends one record to BBS/mwork/farea.dat.
  void addArea(std::int16_t level, const std::string& name, const std::string& directory,
               const std::string& listingPath);
  // An area below BBS/FILES/<dir> with a listing of the given lines (CR LF
  // ended) and files of the given sizes.
  void addAreaWithFiles(std::int16_t level, const std::string& name, const std::string& dir,
                        const std::vector<std::string>& listingLines,
                        const std::map<std::string, std::uint64_t>& files);
  std::string displayFile(const std::string& tag) const;

  // Every file and directory below the top, with its bytes and time of change.
  struct Entry {
    std::string bytes;
    std::int64_t modified = 0;
    bool operator==(const Entry&) const = default;
  };
  std::map<std::string, Entry> snapshot() const;
};

// The screen's rows as text (cp437 glyphs as UTF-8, trailing blanks removed).
std::string screenRow(const Screen& screen, int row);

// `prefix`, the number and `suffix`, such as "F12.ZIP". Built by appending:
// GCC 12 warns falsely (-Wrestrict) on "literal" + std::to_string(n) in
// optimised builds.
std::string numbered(std::string_view prefix, long number, std::string_view suffix = {});

}  // namespace kembrix
