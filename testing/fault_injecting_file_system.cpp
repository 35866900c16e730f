#include "testing/fault_injecting_file_system.h"

bool FaultInjectingFileSystem::refuseNow(const char* name) {
  log_.emplace_back(name);
  ++calls_;
  if (beforeCall) beforeCall(calls_, log_.back());
  return calls_ == failAt_;
}

HostResult<int> FaultInjectingFileSystem::opened(HostResult<int> result) {
  if (result.ok()) open_.insert(result.value);
  return result;
}

HostResult<int> FaultInjectingFileSystem::openDirectory(int dir, const std::string& name) {
  if (refuseNow("openDirectory")) return HostResult<int>::failure(errno_);
  return opened(target().openDirectory(dir, name));
}

HostResult<FileInfo> FaultInjectingFileSystem::statAt(int dir, const std::string& name) {
  if (refuseNow("statAt")) return HostResult<FileInfo>::failure(errno_);
  return target().statAt(dir, name);
}

HostResult<OpenedDescriptor> FaultInjectingFileSystem::opened(HostResult<OpenedDescriptor> result) {
  if (result.ok()) open_.insert(result.value.fd);
  return result;
}

HostResult<FileInfo> FaultInjectingFileSystem::statEntryAt(int dir, const std::string& name) {
  if (refuseNow("statEntryAt")) return HostResult<FileInfo>::failure(errno_);
  return target().statEntryAt(dir, name);
}

HostResult<std::vector<std::string>> FaultInjectingFileSystem::readDirectory(int dir) {
  if (refuseNow("readDirectory")) return HostResult<std::vector<std::string>>::failure(errno_);
  return target().readDirectory(dir);
}

HostResult<OpenedDescriptor> FaultInjectingFileSystem::openForReading(int dir,
                                                                      const std::string& name) {
  if (refuseNow("openForReading")) return HostResult<OpenedDescriptor>::failure(errno_);
  return opened(target().openForReading(dir, name));
}

HostResult<OpenedDescriptor> FaultInjectingFileSystem::openForWriting(int dir,
                                                                      const std::string& name) {
  if (refuseNow("openForWriting")) return HostResult<OpenedDescriptor>::failure(errno_);
  return opened(target().openForWriting(dir, name));
}

int FaultInjectingFileSystem::lockExclusive(int fd) {
  if (refuseNow("lockExclusive")) return errno_;
  return target().lockExclusive(fd);
}

int FaultInjectingFileSystem::truncate(int fd) {
  if (refuseNow("truncate")) return errno_;
  return target().truncate(fd);
}

HostResult<FileInfo> FaultInjectingFileSystem::statOpen(int fd) {
  if (refuseNow("statOpen")) return HostResult<FileInfo>::failure(errno_);
  return target().statOpen(fd);
}

HostResult<std::size_t> FaultInjectingFileSystem::readAt(int fd, std::uint64_t offset, char* buffer,
                                                         std::size_t count) {
  if (refuseNow("readAt")) return HostResult<std::size_t>::failure(errno_);
  return target().readAt(fd, offset, buffer, count);
}

HostResult<std::size_t> FaultInjectingFileSystem::read(int fd, char* buffer, std::size_t count) {
  if (refuseNow("read")) return HostResult<std::size_t>::failure(errno_);
  return target().read(fd, buffer, count);
}

HostResult<std::size_t> FaultInjectingFileSystem::write(int fd, const char* data,
                                                        std::size_t count) {
  if (refuseNow("write")) {
    if (mode_ == Mode::refuse) return HostResult<std::size_t>::failure(errno_);
    // Stores all but the last byte, as a disk that just filled up does.
    return target().write(fd, data, count - 1);
  }
  return target().write(fd, data, count);
}

int FaultInjectingFileSystem::close(int fd) {
  open_.erase(fd);
  int result = target().close(fd);  // the handle is released either way
  if (refuseNow("close")) return errno_;
  return result;
}
