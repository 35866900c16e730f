/*
 * Stands between a run and the real file system, numbering the calls and making a chosen one fail.
 * Each counted member first asks refuseNow(), which logs the call, runs the test's hooks and says
 * whether this is the call to refuse; if not, the call goes on to the target. Handles that were
 * opened successfully pass through opened(), and close() forgets them again, so what remains in
 * the set after a run was left open.
 */
#include "testing/fault_injecting_file_system.h"

#include <type_traits>

namespace kembrix {

// Fails here, by name, when FileSystem gains a call this double does not take.
static_assert(!std::is_abstract_v<FaultInjectingFileSystem>);

// The number is compared after the hooks have run, so a hook that calls failCall() with the
// current number still refuses this very call. Counting starts at 1, so the initial failAt_ of 0
// matches nothing. failCall() does not restart the count: after 5 calls, the next one is number 6.
bool FaultInjectingFileSystem::refuseNow(const char* call, const std::string& name) {
  log_.emplace_back(call);
  ++calls_;
  if (beforeCall) beforeCall(calls_, log_.back());
  // HostCall only views the name, which may be a temporary of the overload below, so a hook must
  // copy what it wants to keep.
  if (onCall) onCall(HostCall{calls_, call, name});
  return calls_ == failAt_;
}

bool FaultInjectingFileSystem::refuseNow(const char* call, int fd) {
  // A handle that was not opened through here, such as the one from currentDirectory(), is
  // reported with an empty name.
  auto opened = openedBy_.find(fd);
  return refuseNow(call, opened == openedBy_.end() ? std::string() : opened->second);
}

HostResult<int> FaultInjectingFileSystem::opened(HostResult<int> result, const std::string& name) {
  if (result.ok()) {
    open_.insert(result.value);
    // Assigns rather than inserts, because the host reuses handle numbers and the newest name must
    // win.
    openedBy_[result.value] = name;
  }
  return result;
}

HostResult<OpenedDescriptor> FaultInjectingFileSystem::opened(HostResult<OpenedDescriptor> result,
                                                              const std::string& name) {
  if (result.ok()) {
    open_.insert(result.value.fd);
    openedBy_[result.value.fd] = name;
  }
  return result;
}

HostResult<LockHolders> FaultInjectingFileSystem::lockHoldersOf(const FileInfo& file) {
  // The call is given neither a name nor a handle, so hooks see an empty name.
  if (refuseNow("lockHoldersOf", std::string())) return HostResult<LockHolders>::failure(error_);
  return target_.lockHoldersOf(file);
}

HostResult<int> FaultInjectingFileSystem::openDirectory(int dir, const std::string& name) {
  // A refused call never reaches the target, so the tree stays as it was and no handle is
  // recorded.
  if (refuseNow("openDirectory", name)) return HostResult<int>::failure(error_);
  return opened(target_.openDirectory(dir, name), name);
}

HostResult<FileInfo> FaultInjectingFileSystem::statAt(int dir, const std::string& name) {
  if (refuseNow("statAt", name)) return HostResult<FileInfo>::failure(error_);
  return target_.statAt(dir, name);
}

HostResult<FileInfo> FaultInjectingFileSystem::statEntryAt(int dir, const std::string& name) {
  if (refuseNow("statEntryAt", name)) return HostResult<FileInfo>::failure(error_);
  return target_.statEntryAt(dir, name);
}

HostResult<std::vector<std::string>> FaultInjectingFileSystem::readDirectory(int dir) {
  if (refuseNow("readDirectory", dir)) {
    return HostResult<std::vector<std::string>>::failure(error_);
  }
  return target_.readDirectory(dir);
}

HostResult<OpenedDescriptor> FaultInjectingFileSystem::openForReading(int dir,
                                                                      const std::string& name) {
  if (refuseNow("openForReading", name)) return HostResult<OpenedDescriptor>::failure(error_);
  return opened(target_.openForReading(dir, name), name);
}

HostResult<OpenedDescriptor> FaultInjectingFileSystem::createExclusive(int dir,
                                                                       const std::string& name) {
  if (refuseNow("createExclusive", name)) return HostResult<OpenedDescriptor>::failure(error_);
  return opened(target_.createExclusive(dir, name), name);
}

HostStatus FaultInjectingFileSystem::checkWritable(int dir, const std::string& name) {
  if (refuseNow("checkWritable", name)) return HostStatus::failure(error_);
  return target_.checkWritable(dir, name);
}

HostStatus FaultInjectingFileSystem::lockExclusive(int fd) {
  if (refuseNow("lockExclusive", fd)) return HostStatus::failure(error_);
  return target_.lockExclusive(fd);
}

HostStatus FaultInjectingFileSystem::giveOwnership(int fd, const FileOwnership* like) {
  if (refuseNow("giveOwnership", fd)) return HostStatus::failure(error_);
  return target_.giveOwnership(fd, like);
}

HostStatus FaultInjectingFileSystem::syncFile(int fd) {
  if (refuseNow("syncFile", fd)) return HostStatus::failure(error_);
  return target_.syncFile(fd);
}

HostStatus FaultInjectingFileSystem::syncDirectory(int dir) {
  if (refuseNow("syncDirectory", dir)) return HostStatus::failure(error_);
  return target_.syncDirectory(dir);
}

HostStatus FaultInjectingFileSystem::renameAt(int dir, const std::string& from,
                                              const std::string& to) {
  // Hooks see the old name only; a predicate that looks for the new one does not match.
  if (refuseNow("renameAt", from)) return HostStatus::failure(error_);
  return target_.renameAt(dir, from, to);
}

HostStatus FaultInjectingFileSystem::removeAt(int dir, const std::string& name) {
  if (refuseNow("removeAt", name)) return HostStatus::failure(error_);
  return target_.removeAt(dir, name);
}

HostResult<FileInfo> FaultInjectingFileSystem::statOpen(int fd) {
  if (refuseNow("statOpen", fd)) return HostResult<FileInfo>::failure(error_);
  return target_.statOpen(fd);
}

HostResult<std::size_t> FaultInjectingFileSystem::readAt(int fd, std::uint64_t offset,
                                                         std::span<char> buffer) {
  if (refuseNow("readAt", fd)) return HostResult<std::size_t>::failure(error_);
  return target_.readAt(fd, offset, buffer);
}

HostResult<std::size_t> FaultInjectingFileSystem::read(int fd, std::span<char> buffer) {
  if (refuseNow("read", fd)) return HostResult<std::size_t>::failure(error_);
  return target_.read(fd, buffer);
}

HostResult<std::size_t> FaultInjectingFileSystem::write(int fd, std::span<const char> data) {
  if (refuseNow("write", fd)) {
    // The mode matters only here. When the chosen call is not a write, it is refused with error_
    // in either mode. A short write of 10 bytes passes 9 on and returns the target's own result,
    // not error_.
    if (mode_ == Mode::refuse) return HostResult<std::size_t>::failure(error_);
    // Stores all but the last byte, as a disk that just filled up does.
    return target_.write(fd, data.first(data.size() - 1));
  }
  return target_.write(fd, data);
}

HostStatus FaultInjectingFileSystem::close(int fd) {
  // Asked before the handle is forgotten, since refuseNow() looks its name up in openedBy_.
  const bool refuse = refuseNow("close", fd);
  open_.erase(fd);
  openedBy_.erase(fd);
  const HostStatus result = target_.close(fd);  // the handle is released either way
  // A refused close still closed the handle above, so the run sees an error but the test leaks
  // nothing.
  return refuse ? HostStatus::failure(error_) : result;
}

}  // namespace kembrix
