#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/posix_file_system.h"

// A temporary directory for one fuzzing process, with the real file system
// rooted in it. Files are rewritten for every input.
class FuzzTree {
 public:
  FuzzTree() {
    char pattern[] = "/tmp/kembrix-fuzz-XXXXXX";
    top_ = mkdtemp(pattern);
    fd_ = ::open(top_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  }
  ~FuzzTree() {
    ::close(fd_);
    std::string command = "rm -rf '" + top_ + "'";
    std::system(command.c_str());
  }
  void write(const std::string& relative, const std::string& bytes) {
    std::string path = top_ + "/" + relative;
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  void makeDirectory(const std::string& relative) {
    std::string command = "mkdir -p '" + top_ + "/" + relative + "'";
    std::system(command.c_str());
  }
  int fd() const { return fd_; }
  const std::string& top() const { return top_; }

 private:
  std::string top_;
  int fd_ = -1;
};
