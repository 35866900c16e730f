#include "testing/bbs_tree.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/cp437.h"

namespace fs = std::filesystem;

BbsTree::BbsTree() {
  std::string pattern = (fs::temp_directory_path() / "kembrix-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  top_ = pattern;
}

BbsTree::~BbsTree() {
  std::error_code ignored;
  // Tests may take permissions away; give them back so the tree can go.
  for (auto it = fs::recursive_directory_iterator(top_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(top_, ignored);
}

void BbsTree::writeFile(const std::string& relative, const std::string& bytes) {
  fs::path file = path(relative);
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void BbsTree::writeSparseFile(const std::string& relative, std::uint64_t size) {
  writeFile(relative, "");
  fs::resize_file(path(relative), size);
}

void BbsTree::makeDirectory(const std::string& relative) { fs::create_directories(path(relative)); }

std::string BbsTree::read(const std::string& relative) const {
  std::ifstream in(path(relative), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool BbsTree::exists(const std::string& relative) const {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path(relative), ignored));
}

void BbsTree::writeConfiguration(const std::string& bbsRoot, const std::string& sysop) {
  writeFile("KEMBRIX.CFG", bbsRoot + "\r\n" + sysop + "\r\n");
}

void BbsTree::makeStandardBbs(const std::string& sysop) {
  writeConfiguration("BBS", sysop);
  makeDirectory("BBS/mwork");
  makeDirectory("BBS/display");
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
  writeFile("BBS/FILES/" + dir + "/FILES.BBS", listing);
  for (const auto& [fileName, size] : files)
    writeSparseFile("BBS/FILES/" + dir + "/" + fileName, size);
  addArea(level, name, "BBS\\FILES\\" + dir, "BBS\\FILES\\" + dir + "\\FILES.BBS");
}

std::string BbsTree::displayFile(const std::string& tag) const {
  return read("BBS/display/dirs" + tag + ".bbs");
}

std::map<std::string, BbsTree::Entry> BbsTree::snapshot() const {
  std::map<std::string, Entry> entries;
  for (const auto& item : fs::recursive_directory_iterator(top_)) {
    struct stat st;
    if (::lstat(item.path().c_str(), &st) != 0) continue;
    Entry entry;
    entry.modified =
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    if (S_ISREG(st.st_mode)) entry.bytes = read(fs::relative(item.path(), top_).string());
    entries[fs::relative(item.path(), top_).string()] = entry;
  }
  return entries;
}

std::string areaRecordBytes(std::int16_t level, const std::string& name,
                            const std::string& directory, const std::string& listingPath) {
  std::string record(1280, '\0');
  auto raw = static_cast<std::uint16_t>(level);
  record[0] = static_cast<char>(raw & 0xFF);
  record[1] = static_cast<char>(raw >> 8);
  record.replace(6, std::min<std::size_t>(name.size(), 41), name.substr(0, 41));
  record.replace(47, std::min<std::size_t>(directory.size(), 81), directory.substr(0, 81));
  record.replace(209, std::min<std::size_t>(listingPath.size(), 81), listingPath.substr(0, 81));
  return record;
}

std::string screenRow(const Screen& screen, int row) {
  std::string text;
  int last = Screen::kColumns;
  while (last > 0 && screen.at(row, last).code == ' ') --last;
  for (int c = 1; c <= last; ++c) appendGlyphUtf8(text, screen.at(row, c).code);
  return text;
}
