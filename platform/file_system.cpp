#include "platform/file_system.h"

#include <cerrno>
#include <type_traits>
#include <utility>

namespace kembrix {

namespace {

// Calls `call` again for as long as a signal interrupts it.
template <typename Call>
auto untilNotInterrupted(Call call) {
  for (;;) {
    auto result = call();
    if constexpr (std::is_same_v<decltype(result), int>) {
      if (result != EINTR) return result;
    } else {
      if (result.error != EINTR) return result;
    }
  }
}

}  // namespace

HostResult<int> InterruptRetryingFileSystem::openDirectory(int dir, const std::string& name) {
  return untilNotInterrupted([&] { return target().openDirectory(dir, name); });
}

HostResult<FileInfo> InterruptRetryingFileSystem::statAt(int dir, const std::string& name) {
  return untilNotInterrupted([&] { return target().statAt(dir, name); });
}

HostResult<FileInfo> InterruptRetryingFileSystem::statEntryAt(int dir, const std::string& name) {
  return untilNotInterrupted([&] { return target().statEntryAt(dir, name); });
}

HostResult<std::vector<std::string>> InterruptRetryingFileSystem::readDirectory(int dir) {
  return untilNotInterrupted([&] { return target().readDirectory(dir); });
}

HostResult<OpenedDescriptor> InterruptRetryingFileSystem::openForReading(int dir,
                                                                         const std::string& name) {
  return untilNotInterrupted([&] { return target().openForReading(dir, name); });
}

HostResult<OpenedDescriptor> InterruptRetryingFileSystem::createExclusive(
    int dir, const std::string& name) {
  return untilNotInterrupted([&] { return target().createExclusive(dir, name); });
}

int InterruptRetryingFileSystem::checkWritable(int dir, const std::string& name) {
  return untilNotInterrupted([&] { return target().checkWritable(dir, name); });
}

int InterruptRetryingFileSystem::lockExclusive(int fd) {
  return untilNotInterrupted([&] { return target().lockExclusive(fd); });
}

int InterruptRetryingFileSystem::giveOwnership(int fd, const FileOwnership* like) {
  return untilNotInterrupted([&] { return target().giveOwnership(fd, like); });
}

int InterruptRetryingFileSystem::syncFile(int fd) {
  return untilNotInterrupted([&] { return target().syncFile(fd); });
}

int InterruptRetryingFileSystem::syncDirectory(int dir) {
  return untilNotInterrupted([&] { return target().syncDirectory(dir); });
}

int InterruptRetryingFileSystem::renameAt(int dir, const std::string& from, const std::string& to) {
  return untilNotInterrupted([&] { return target().renameAt(dir, from, to); });
}

int InterruptRetryingFileSystem::removeAt(int dir, const std::string& name) {
  return untilNotInterrupted([&] { return target().removeAt(dir, name); });
}

HostResult<FileInfo> InterruptRetryingFileSystem::statOpen(int fd) {
  return untilNotInterrupted([&] { return target().statOpen(fd); });
}

HostResult<std::size_t> InterruptRetryingFileSystem::readAt(int fd, std::uint64_t offset,
                                                            char* buffer, std::size_t count) {
  return untilNotInterrupted([&] { return target().readAt(fd, offset, buffer, count); });
}

HostResult<std::size_t> InterruptRetryingFileSystem::read(int fd, char* buffer, std::size_t count) {
  return untilNotInterrupted([&] { return target().read(fd, buffer, count); });
}

HostResult<std::size_t> InterruptRetryingFileSystem::write(int fd, const char* data,
                                                           std::size_t count) {
  return untilNotInterrupted([&] { return target().write(fd, data, count); });
}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fs_(other.fs_), fd_(std::exchange(other.fd_, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    close();
    fs_ = other.fs_;
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileHandle::~FileHandle() { close(); }

int FileHandle::close() {
  if (fd_ < 0) return 0;
  return fs_->close(std::exchange(fd_, -1));
}

int InterruptRetryingFileSystem::close(int fd) {
  int err = target().close(fd);
  return err == EINTR ? 0 : err;
}

}  // namespace kembrix
