#include "testing/temporary_tree.h"

#if !defined(_WIN32)
#include <stdlib.h>
#endif

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace kembrix {

namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
// Windows has no mkdtemp: a random name is tried until one is new, which
// create_directory tells without a race.
fs::path freshDirectory(const std::string& stem) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem + "-";
    for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
    if (fs::create_directory(name)) return name;
  }
  throw std::runtime_error("no fresh directory for " + stem);
}
#else
fs::path freshDirectory(const std::string& stem) {
  // The library has no call that makes a directory of a fresh name.
  std::string pattern = stem + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  return pattern;
}
#endif

}  // namespace

TemporaryTree::TemporaryTree(std::string_view prefix)
    : top_(freshDirectory((fs::temp_directory_path() / prefix).string())) {}

TemporaryTree::~TemporaryTree() {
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

fs::path TemporaryTree::path(const std::string& relative) const {
#if defined(_WIN32)
  // A narrow path is in the ANSI code page on Windows; the tests' are UTF-8.
  return top_ / fs::path(std::u8string(relative.begin(), relative.end()));
#else
  return top_ / relative;
#endif
}

void TemporaryTree::writeFile(const std::string& relative, const std::string& bytes) {
  fs::path file = path(relative);
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void TemporaryTree::writeSparseFile(const std::string& relative, std::uint64_t size) {
  writeFile(relative, "");
  fs::resize_file(path(relative), size);
}

void TemporaryTree::makeDirectory(const std::string& relative) {
  fs::create_directories(path(relative));
}

std::string TemporaryTree::read(const std::string& relative) const {
  std::ifstream in(path(relative), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool TemporaryTree::exists(const std::string& relative) const {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path(relative), ignored));
}

}  // namespace kembrix
