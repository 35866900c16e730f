#include "platform/file_system.h"

#include <utility>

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
