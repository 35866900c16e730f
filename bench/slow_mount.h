#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace kembrix::bench {

// A directory served again through a small FUSE pass-through file system
// that waits `delay` in every metadata call (look-up, attributes, opening,
// directory listing), as a network share or a slow device answers one
// request per look-up. Reads of file data are not delayed.
//
// Ownership: mounting happens in the constructor and unmounting in the
// destructor; the file system is served by threads of this process for as
// long as the object lives. Only root may mount, so the caller makes a
// private mount namespace first (makePrivateMountNamespace) and the mount
// is never seen outside this process and its children.
class SlowMount {
 public:
  // Throws std::runtime_error when the mount cannot be made.
  SlowMount(const std::filesystem::path& source, const std::filesystem::path& mountPoint,
            std::chrono::microseconds delay);
  ~SlowMount();
  SlowMount(const SlowMount&) = delete;
  SlowMount& operator=(const SlowMount&) = delete;

  const std::filesystem::path& mountPoint() const { return mountPoint_; }

 private:
  struct Served;
  std::filesystem::path mountPoint_;
  std::unique_ptr<Served> served_;
};

// Whether this build can mount the slow file system at all (libfuse3 was
// there when it was built).
bool slowMountBuilt();

// Moves this process (which must have no other thread yet) into a mount
// namespace of its own whose mounts reach no other process. False, with the
// reason in `why`, when it may not (not root).
bool makePrivateMountNamespace(std::string& why);

}  // namespace kembrix::bench
