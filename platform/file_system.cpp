/*
 * Hides interrupted host calls from callers and owns open descriptors. The
 * InterruptRetryingFileSystem methods hand their arguments to target_ and, apart from close,
 * repeat the call until it gives something other than HostError::interrupted. FileHandle pairs a
 * descriptor with the file system that closes it, and -1 means it holds none. Moving from a handle
 * or closing it leaves -1 behind, so the same descriptor is not closed twice.
 */
#include "platform/file_system.h"

#include <utility>

namespace kembrix {

namespace {

// Calls `call` again for as long as a signal interrupts it.
template <typename Call>
auto untilNotInterrupted(Call call) {
  // There is no limit on the attempts. The first result with another error value, success
  // included, goes back unchanged, so callers still handle real refusals themselves.
  for (;;) {
    auto result = call();
    if (result.error != HostError::interrupted) return result;
  }
}

}  // namespace

HostResult<int> InterruptRetryingFileSystem::openDirectory(int dir, const std::string& name) {
  // Capturing by reference is enough, because the lambda is used up before this method returns and
  // its arguments go out of scope.
  return untilNotInterrupted([&] { return target_.openDirectory(dir, name); });
}

HostResult<FileInfo> InterruptRetryingFileSystem::statAt(int dir, const std::string& name) {
  return untilNotInterrupted([&] { return target_.statAt(dir, name); });
}

HostResult<FileInfo> InterruptRetryingFileSystem::statEntryAt(int dir, const std::string& name) {
  return untilNotInterrupted([&] { return target_.statEntryAt(dir, name); });
}

HostResult<std::vector<std::string>> InterruptRetryingFileSystem::readDirectory(int dir) {
  return untilNotInterrupted([&] { return target_.readDirectory(dir); });
}

HostResult<OpenedDescriptor> InterruptRetryingFileSystem::openForReading(int dir,
                                                                         const std::string& name) {
  return untilNotInterrupted([&] { return target_.openForReading(dir, name); });
}

HostResult<OpenedDescriptor> InterruptRetryingFileSystem::createExclusive(int dir,
                                                                          const std::string& name) {
  return untilNotInterrupted([&] { return target_.createExclusive(dir, name); });
}

HostStatus InterruptRetryingFileSystem::checkWritable(int dir, const std::string& name) {
  return untilNotInterrupted([&] { return target_.checkWritable(dir, name); });
}

HostStatus InterruptRetryingFileSystem::lockExclusive(int fd) {
  return untilNotInterrupted([&] { return target_.lockExclusive(fd); });
}

HostStatus InterruptRetryingFileSystem::giveOwnership(int fd, const FileOwnership* like) {
  // `like` is passed on as it came, null included, at each attempt, so what it points to must stay
  // alive until the call returns.
  return untilNotInterrupted([&] { return target_.giveOwnership(fd, like); });
}

HostStatus InterruptRetryingFileSystem::syncFile(int fd) {
  return untilNotInterrupted([&] { return target_.syncFile(fd); });
}

HostStatus InterruptRetryingFileSystem::syncDirectory(int dir) {
  return untilNotInterrupted([&] { return target_.syncDirectory(dir); });
}

HostStatus InterruptRetryingFileSystem::renameAt(int dir, const std::string& from,
                                                 const std::string& to) {
  return untilNotInterrupted([&] { return target_.renameAt(dir, from, to); });
}

HostStatus InterruptRetryingFileSystem::removeAt(int dir, const std::string& name) {
  return untilNotInterrupted([&] { return target_.removeAt(dir, name); });
}

HostResult<LockHolders> InterruptRetryingFileSystem::lockHoldersOf(const FileInfo& file) {
  return untilNotInterrupted([&] { return target_.lockHoldersOf(file); });
}

HostResult<FileInfo> InterruptRetryingFileSystem::statOpen(int fd) {
  return untilNotInterrupted([&] { return target_.statOpen(fd); });
}

HostResult<std::size_t> InterruptRetryingFileSystem::readAt(int fd, std::uint64_t offset,
                                                            std::span<char> buffer) {
  return untilNotInterrupted([&] { return target_.readAt(fd, offset, buffer); });
}

HostResult<std::size_t> InterruptRetryingFileSystem::read(int fd, std::span<char> buffer) {
  return untilNotInterrupted([&] { return target_.read(fd, buffer); });
}

HostResult<std::size_t> InterruptRetryingFileSystem::write(int fd, std::span<const char> data) {
  // Only an interrupted result is repeated. A count smaller than the data comes back as it is, and
  // this wrapper does not write the rest.
  return untilNotInterrupted([&] { return target_.write(fd, data); });
}

HostStatus InterruptRetryingFileSystem::close(int fd) {
  // Called once and not repeated: Linux has already released the descriptor when close reports an
  // interruption, and another thread may have been given the same number since. A second try could
  // close that thread's file, so the interruption is reported as success instead.
  HostStatus closed = target_.close(fd);
  return closed.error == HostError::interrupted ? HostStatus::success({}) : closed;
}

// The source keeps its file system pointer but gives up the descriptor: moving from a handle with
// 5 leaves 5 here and -1 there, and its destructor then closes nothing.
FileHandle::FileHandle(FileHandle&& other) noexcept
    : fs_(other.fs_), fd_(std::exchange(other.fd_, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  // Without this test, assigning a handle to itself would close its own descriptor and leave it
  // empty.
  if (this != &other) {
    // The descriptor held so far is closed first, through the old fs_, before both fields are
    // replaced.
    closeQuietly();
    fs_ = other.fs_;
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileHandle::~FileHandle() { closeQuietly(); }

void FileHandle::closeQuietly() {
  // The handle is released whatever the host says, and the one left here is
  // the way out of a failed run or a handle that only read: a refusal to
  // close has no one left to tell. A writer's close goes through close().
  if (fd_ >= 0) static_cast<void>(fs_->close(std::exchange(fd_, -1)));
}

HostStatus FileHandle::close() {
  // An empty handle, whether already closed or moved from, reports success, so calling this twice
  // does no harm.
  if (fd_ < 0) return HostStatus::success({});
  // The field becomes -1 before the host call runs, so even when the close is refused the
  // destructor does not try again; the returned status is the one chance to see the failure.
  return fs_->close(std::exchange(fd_, -1));
}

}  // namespace kembrix
