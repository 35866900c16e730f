#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kembrix {

// A fresh directory below the system's temporary directory, removed again
// with everything below it when the tree goes; not copyable, so exactly one
// owner removes it. Relative paths given to the verbs start at the top.
// Needs neither GoogleTest nor the program, so tests, fuzz targets and
// benchmarks share it. A verb that cannot do its work throws.
class TemporaryTree {
 public:
  // The directory is named `prefix` and six random characters.
  explicit TemporaryTree(std::string_view prefix = "kembrix-test");
  ~TemporaryTree();
  TemporaryTree(const TemporaryTree&) = delete;
  TemporaryTree& operator=(const TemporaryTree&) = delete;

  const std::filesystem::path& top() const { return top_; }
  // `relative` is UTF-8 (bytes that are not stay bytes on a POSIX host).
  std::filesystem::path path(const std::string& relative) const;

  // Writes the file whole, making the directories above it first.
  void writeFile(const std::string& relative, const std::string& bytes);
  // A file of `size` bytes that takes no disk space.
  void writeSparseFile(const std::string& relative, std::uint64_t size);
  void makeDirectory(const std::string& relative);
  // The file's bytes; "" for a file that cannot be read.
  std::string read(const std::string& relative) const;
  // Whether anything, a dangling link included, has the name.
  bool exists(const std::string& relative) const;

 private:
  std::filesystem::path top_;
};

}  // namespace kembrix
