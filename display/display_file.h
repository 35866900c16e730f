#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "areas/area_record.h"
#include "display/display_writer.h"
#include "settings/run_settings.h"

namespace kembrix {

// The area name's column in an area line; a wider name pushes the area's
// numbers onto a line of their own.
inline constexpr std::size_t kAreaNameWidth = 35;

// The display file of one run: BBS root + "display\dirs" + level tag + ".bbs",
// in pages of at most 14 area lines, each page opened by a header, and a
// footer at the end. Owns its writer, which writes the new file beside the
// old one: the new file takes the old one's place whole at close(), and a
// run that stops before close() leaves the old file byte for byte as it was
// (or no file, where there was none). A failure names the file's DOS and
// host paths. `fs` must outlive it; the RunSettings and PathStarts given to
// open() are read there and not kept, except the sysop's name, which is
// copied. The destructor, when close() was not reached, removes the new file
// and never throws.
class DisplayFile {
 public:
  explicit DisplayFile(FileSystem& fs) : writer_(fs) {}

  static std::string pathFor(const RunSettings& settings);
  // The file's own name, "dirs" + level tag + ".bbs".
  static std::string nameFor(const RunSettings& settings);

  void open(const RunSettings& settings, const PathStarts& starts);
  // `databaseAtEnd` is the area database's end-of-file indication as the
  // record's reads left it; no page break follows the last line of a page
  // when it is set.
  void addArea(const AreaRecord& record, const AreaTotals& totals, bool databaseAtEnd);
  // Writes the footer and puts the file in the old one's place. The result
  // is how syncing the display directory afterwards went: the new file is
  // in place either way.
  HostStatus close();

  // The file's host path once open() has looked it up; "" before.
  const std::string& hostPath() const { return writer_.hostPath(); }

 private:
  void writeRuleLine();
  void writePageHeader();
  void writeAreaLine(const AreaRecord& record, const AreaTotals& totals);
  void writePageBreak();
  void writeFooter();

  // Runs `step`, naming the file in any failure it ends in.
  template <typename Step>
  void aboutTheFile(Step step);

  DisplayWriter writer_;
  std::string dosPath_;
  std::string sysopName_;
  std::int16_t pageLines_ = 0;
};

}  // namespace kembrix
