// The least work that yields the same totals as a run: for each area, open
// its directory and its listing, read the listing in large blocks, one
// fstatat per entry line. It knows the synthetic BBS's layout and does no
// DOS path matching. Prints "areas files bytes".
//   kembrix_floor [--lower] [--levels-only] [--threads N]
// --lower: the files on disk are in lower case; --levels-only: read only the
// two level bytes of each record and print the number of records;
// --threads N: every listing is read first (its directory kept open), then
// N threads take the entries of all areas from one shared list, 20 at a
// time: about the limit of the machine for this work.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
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

// One entry of the shared list: the open directory of its area and the
// name to look up there ("" names nothing).
struct Entry {
  int dir;
  std::string name;
};

// Entries a thread takes from the shared list at once.
constexpr std::size_t kTakenAtOnce = 20;

std::uint64_t lookUpShared(const std::vector<Entry>& entries, unsigned threadCount) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::uint64_t> total{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < threadCount; ++t) {
    threads.emplace_back([&] {
      std::uint64_t bytes = 0;
      for (;;) {
        const std::size_t first = next.fetch_add(kTakenAtOnce);
        if (first >= entries.size()) break;
        const std::size_t last = std::min(entries.size(), first + kTakenAtOnce);
        for (std::size_t i = first; i < last; ++i) {
          struct stat st;
          const Entry& entry = entries[i];
          if (!entry.name.empty() && ::fstatat(entry.dir, entry.name.c_str(), &st, 0) == 0 &&
              S_ISREG(st.st_mode)) {
            bytes += static_cast<std::uint64_t>(st.st_size);
          }
        }
      }
      total += bytes;
    });
  }
  for (std::thread& thread : threads) thread.join();
  return total.load();
}

}  // namespace

int main(int argc, char** argv) {
  bool lower = false;
  unsigned threadCount = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--lower") == 0) lower = true;
    if (std::strcmp(argv[i], "--levels-only") == 0) return levelsOnly();
    if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      threadCount = static_cast<unsigned>(std::atoi(argv[++i]));
    }
  }
  std::vector<Entry> shared;
  std::vector<int> openDirs;  // every area's, while the threads look up
  if (threadCount > 0) {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
      limit.rlim_cur = limit.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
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
      if (threadCount > 0) {
        shared.push_back(Entry{dir, head});
        return;
      }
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
    if (threadCount > 0) {
      openDirs.push_back(dir);
    } else {
      ::close(dir);
    }
  }
  ::close(db);
  if (threadCount > 0) {
    bytes = lookUpShared(shared, threadCount);
    for (int dir : openDirs) ::close(dir);
  }
  std::printf("%ld %lld %llu\n", areas, static_cast<long long>(files),
              static_cast<unsigned long long>(bytes));
  return 0;
}
