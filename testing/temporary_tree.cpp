/*
 * Creates a scratch directory and works on files below it by relative name, each name going
 * through path() to land under top_. Operations that change the tree throw on failure, while the
 * queries and the destructor swallow errors, so cleaning up cannot replace a test's own failure.
 */
#include "testing/temporary_tree.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/test_host.h"
#include "testing/host_paths.h"

namespace kembrix {

namespace fs = std::filesystem;

TemporaryTree::TemporaryTree(std::string_view prefix)
    : top_(pathOfHostText(makeFreshDirectory(hostPathText(fs::temp_directory_path() / prefix)))) {}

TemporaryTree::~TemporaryTree() {
  std::error_code ignored;
  // Tests may take permissions away; give them back so the tree can go.
  for (auto it = fs::recursive_directory_iterator(top_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    // The iterator opens a directory only when it is advanced past it, so permissions restored
    // here come in time for the descent. is_directory follows links, so links are excluded:
    // otherwise the mode of a target outside the tree would change.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(top_, ignored);
}

fs::path TemporaryTree::path(const std::string& relative) const {
  // A narrow path is in the ANSI code page on Windows; the tests' are UTF-8.
  return top_ / pathOfHostText(relative);
}

void TemporaryTree::writeFile(const std::string& relative, const std::string& bytes) {
  fs::path file = path(relative);
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// writeFile makes the parents and empties an earlier file, so the whole size comes from the
// extension and reads back as zeros.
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
  // Inserting an empty or unopened stream sets only the failure flag of bytes; str() still gives
  // "", so the two cases look alike to the caller.
  bytes << in.rdbuf();
  return bytes.str();
}

bool TemporaryTree::exists(const std::string& relative) const {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path(relative), ignored));
}

}  // namespace kembrix
