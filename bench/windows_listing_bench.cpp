// One area of many files on Windows, its sizes found two ways: the floor,
// which opens each file and asks its size (one open per entry), and the
// program's own look-ups (HostDirectory::find through WindowsFileSystem),
// which take them from one read of the directory; and, for comparison, the
// same look-ups where no listing is read (each name asked of Windows and
// checked against the name on disk). Prints the times and the floor's
// ratio to the program's; the best of three rounds each. Not a test: no figure fails.
//   kembrix_windows_listing_bench [ENTRIES]   (20000 when not given)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/dos_path.h"
#include "dos/locations.h"
#include "dos/path_resolver.h"
#include "dos/path_starts.h"
#include "platform/windows/windows_file_system.h"
#include "testing/temporary_tree.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One open per entry, its size asked on the handle: what any program that
// looks at each file pays.
std::uint64_t floorTotal(const std::filesystem::path& directory,
                         const std::vector<std::string>& names) {
  std::uint64_t total = 0;
  for (const std::string& name : names) {
    const std::wstring path = (directory / name).wstring();
    HANDLE file = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(file, &size) != 0) total += static_cast<std::uint64_t>(size.QuadPart);
    ::CloseHandle(file);
  }
  return total;
}

// The look-ups an area's measurement makes, one per entry of its listing,
// in the area's directory (`byName`: in the current directory, which has no
// listing of its own, so each name is asked of Windows alone).
std::uint64_t kembrixTotal(const std::filesystem::path& top, const std::vector<std::string>& names,
                           bool byName) {
  kembrix::WindowsFileSystem fs((byName ? top / "AREA" : top).string());
  const kembrix::DosPath area = kembrix::parseDosPath("AREA");
  kembrix::HostDirectory directory =
      byName ? kembrix::HostDirectory(fs, fs.currentDirectory())
             : kembrix::openDirectories(fs, kembrix::PathStarts{}, area, area.components.size(),
                                        kembrix::Location::areaDirectoryOpen);
  std::uint64_t total = 0;
  for (const std::string& name : names) {
    auto entry = directory.find(name, kembrix::Location::areaFileLookup);
    if (entry && entry->info.kind == kembrix::FileKind::regular) total += entry->info.size;
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const long entries = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 20000;
  if (entries <= 0) {
    std::fprintf(stderr, "usage: kembrix_windows_listing_bench [ENTRIES]\n");
    return 2;
  }
  kembrix::TemporaryTree tree("kembrix-listing-bench");
  tree.makeDirectory("AREA");
  std::vector<std::string> names;
  std::uint64_t expected = 0;
  for (long i = 0; i < entries; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%06ld.ZIP", i);
    const std::size_t size = static_cast<std::size_t>(i % 1000);
    tree.writeFile(std::string("AREA/") + name, std::string(size, 'x'));
    names.emplace_back(name);
    expected += size;
  }
  double floorBest = 0;
  double kembrixBest = 0;
  double byNameBest = 0;
  for (int round = 0; round < 3; ++round) {
    Clock::time_point start = Clock::now();
    const std::uint64_t floor = floorTotal(tree.path("AREA"), names);
    const double floorTime = millisecondsSince(start);
    start = Clock::now();
    const std::uint64_t kembrix = kembrixTotal(tree.top(), names, false);
    const double kembrixTime = millisecondsSince(start);
    start = Clock::now();
    const std::uint64_t byName = kembrixTotal(tree.top(), names, true);
    const double byNameTime = millisecondsSince(start);
    if (floor != expected || kembrix != expected || byName != expected) {
      std::fprintf(stderr, "totals differ: expected %llu, floor %llu, kembrix %llu and %llu\n",
                   static_cast<unsigned long long>(expected),
                   static_cast<unsigned long long>(floor), static_cast<unsigned long long>(kembrix),
                   static_cast<unsigned long long>(byName));
      return 1;
    }
    byNameBest = round == 0 ? byNameTime : std::min(byNameBest, byNameTime);
    floorBest = round == 0 ? floorTime : std::min(floorBest, floorTime);
    kembrixBest = round == 0 ? kembrixTime : std::min(kembrixBest, kembrixTime);
  }
  std::printf("one area of %ld files, %llu bytes (best of 3)\n", entries,
              static_cast<unsigned long long>(expected));
  std::printf("  floor, one open and size per file:  %9.1f ms\n", floorBest);
  std::printf("  kembrix, one read of the directory: %9.1f ms\n", kembrixBest);
  std::printf("  kembrix, name by name (no listing):  %9.1f ms\n", byNameBest);
  std::printf("  floor / kembrix:                    %9.1f\n",
              kembrixBest > 0 ? floorBest / kembrixBest : 0.0);
  return 0;
}
