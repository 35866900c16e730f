// The least work that yields the same totals as a run: for each area, open
// its directory and its listing, read the listing in large blocks, one
// fstatat per entry line. It knows the synthetic BBS's layout and does no
// DOS path matching. Prints "areas files bytes".
//   kembrix_floor [--lower] [--levels-only]
// --lower: the files on disk are in lower case; --levels-only: read only the
// two level bytes of each record and print the number of records.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string textField(const char* field, std::size_t size) {
  std::size_t length = strnlen(field, size);
  while (length > 0 && field[length - 1] == ' ') --length;
  std::string text(field, length);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

int levelsOnly() {
  int fd = ::open("BBS/mwork/farea.dat", O_RDONLY);
  if (fd < 0) return 1;
  long records = 0;
  char level[2];
  for (off_t offset = 0; ::pread(fd, level, 2, offset) == 2; offset += 1280) ++records;
  ::close(fd);
  std::printf("%ld\n", records);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool lower = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--lower") == 0) lower = true;
    if (std::strcmp(argv[i], "--levels-only") == 0) return levelsOnly();
  }
  int db = ::open("BBS/mwork/farea.dat", O_RDONLY);
  if (db < 0) return 1;
  std::vector<char> block(1 << 20);
  char record[1280];
  long areas = 0;
  std::int64_t files = 0;
  std::uint64_t bytes = 0;
  for (off_t offset = 0; ::pread(db, record, sizeof record, offset) == sizeof record;
       offset += 1280) {
    ++areas;
    std::string directory = textField(record + 47, 81);
    std::string listingPath = textField(record + 209, 81);
    int dir = ::open(directory.c_str(), O_PATH | O_DIRECTORY);
    int listing = ::open(listingPath.c_str(), O_RDONLY);
    if (dir < 0 || listing < 0) return 1;
    char head[13];
    std::size_t headLength = 0;
    bool atLineStart = true, afterReturn = false, ended = false, inLine = false;
    auto finishLine = [&] {
      if (headLength > 0 && head[0] == ' ') return;
      ++files;
      while (headLength > 0 && head[headLength - 1] == ' ') --headLength;
      head[headLength] = '\0';
      if (char* blank = std::strchr(head, ' ')) *blank = '\0';
      if (lower) {
        for (char* c = head; *c; ++c) {
          if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
        }
      }
      struct stat st;
      if (head[0] != '\0' && ::fstatat(dir, head, &st, 0) == 0 && S_ISREG(st.st_mode)) {
        bytes += static_cast<std::uint64_t>(st.st_size);
      }
    };
    ssize_t got;
    while (!ended && (got = ::read(listing, block.data(), block.size())) > 0) {
      for (ssize_t i = 0; i < got; ++i) {
        char c = block[static_cast<std::size_t>(i)];
        if (afterReturn && c == '\n') {
          afterReturn = false;
          continue;
        }
        afterReturn = false;
        if (c == '\x1A') {
          ended = true;
          break;
        }
        if (atLineStart) {
          headLength = 0;
          atLineStart = false;
          inLine = true;
        }
        if (c == '\r') {
          finishLine();
          atLineStart = true;
          afterReturn = true;
          inLine = false;
          continue;
        }
        if (headLength < 12) head[headLength++] = c;
      }
    }
    if (inLine) finishLine();
    ::close(listing);
    ::close(dir);
  }
  ::close(db);
  std::printf("%ld %lld %llu\n", areas, static_cast<long long>(files),
              static_cast<unsigned long long>(bytes));
  return 0;
}
