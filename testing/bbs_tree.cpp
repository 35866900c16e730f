/*
 * Builds a small BBS tree on disk for a test and reads it back as values that compare with ==.
 * Each area becomes one record appended to BBS/mwork/farea.dat, so the order of the add calls is
 * the order of the areas. makeStandardBbs() comes first, because the append does not create the
 * directories it needs.
 */
#include "testing/bbs_tree.h"

#include <fstream>

#include "dos/cp437.h"
#include "platform/test_host.h"
#include "testing/host_paths.h"

namespace kembrix {

namespace fs = std::filesystem;

void BbsTree::writeConfiguration(const std::string& bbsRoot, const std::string& sysop) {
  writeFile("KEMBRIX.CFG", bbsRoot + "\r\n" + sysop + "\r\n");
}

void BbsTree::makeStandardBbs(const std::string& sysop) {
  writeConfiguration("BBS", sysop);
  makeDirectory("BBS/mwork");
  makeDirectory("BBS/display");
  // Keeps a database that is already there, so calling this again does not drop the areas added so
  // far.
  if (!exists("BBS/mwork/farea.dat")) writeFile("BBS/mwork/farea.dat", "");
}

void BbsTree::addArea(std::int16_t level, const std::string& name, const std::string& directory,
                      const std::string& listingPath) {
  std::ofstream out(path("BBS/mwork/farea.dat"), std::ios::binary | std::ios::app);
  std::string record = areaRecordBytes(level, name, directory, listingPath);
  out.write(record.data(), static_cast<std::streamsize>(record.size()));
}

void BbsTree::addAreaWithFiles(std::int16_t level, const std::string& name, const std::string& dir,
                               const std::vector<std::string>& listingLines,
                               const std::map<std::string, std::uint64_t>& files) {
  std::string listing;
  for (const std::string& line : listingLines) listing += line + "\r\n";
  const std::string areaFolder = "BBS/FILES/" + dir + "/";
  writeFile(areaFolder + "FILES.BBS", listing);
  for (const auto& [fileName, size] : files) writeSparseFile(areaFolder + fileName, size);
  // The record holds DOS paths although the files above were written with "/": for GAMES it gets
  // BBS\FILES\GAMES and BBS\FILES\GAMES\FILES.BBS.
  addArea(level, name, "BBS\\FILES\\" + dir, "BBS\\FILES\\" + dir + "\\FILES.BBS");
}

std::string BbsTree::displayFile(const std::string& tag) const {
  return read("BBS/display/dirs" + tag + ".bbs");
}

std::map<std::string, BbsTree::Entry> BbsTree::snapshot() const {
  std::map<std::string, Entry> entries;
  for (const auto& item : fs::recursive_directory_iterator(top())) {
    const std::optional<NameChange> change = lastChangeOf(hostPathText(item.path()));
    if (!change) continue;
    Entry entry;
    entry.modified = change->modified;
    // Only regular files are read; a directory keeps empty bytes and so compares by its time
    // alone.
    if (change->regular) entry.bytes = read(hostPathText(fs::relative(item.path(), top())));
    entries[fs::relative(item.path(), top()).generic_string()] = entry;
  }
  return entries;
}

std::string screenRow(const Screen& screen, int row) {
  std::string text;
  // Columns count from 1, so a row of blanks ends with last at 0 and gives an empty string.
  int last = Screen::kColumns;
  while (last > 0 && screen.at(row, last).code == ' ') --last;
  for (int c = 1; c <= last; ++c) appendGlyphUtf8(text, screen.at(row, c).code);
  return text;
}

std::string numbered(std::string_view prefix, long number, std::string_view suffix) {
  std::string text(prefix);
  text += std::to_string(number);
  text += suffix;
  return text;
}

}  // namespace kembrix
