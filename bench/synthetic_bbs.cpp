/*
 * Writes a synthetic bulletin board to disk: a configuration file, a listing for each area, sparse
 * files for the listings to name, and a database of area records. buildSyntheticBbs first checks
 * the requested shape against fixed limits, free inodes and disk space, then makes the areas one
 * by one, gathering their records in memory and writing the database last. Names and sizes follow
 * from the area and entry numbers, so two builds of one shape give the same listings.
 */
#include "bench/synthetic_bbs.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "testing/area_record_bytes.h"

namespace kembrix {

namespace fs = std::filesystem;

namespace {

// F0000001.ZIP is 12 characters long; the short F00001.ZIP is 10, which leaves two for a prefix
// such as S\.
std::string entryName(int entry, bool shortName) {
  char name[16];
  std::snprintf(name, sizeof name, shortName ? "F%05d.ZIP" : "F%07d.ZIP", entry);
  return name;
}

void createSparseFile(const fs::path& file, std::uint64_t size) {
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // When open fails, || skips ftruncate, so errno still tells why the open failed.
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    throw std::system_error(errno, std::generic_category(), file.string());
  }
  ::close(fd);
}

// Files no listing names, with names as long as uploads often have.
void createOtherFiles(const fs::path& dir, int count) {
  for (int i = 0; i < count; ++i) {
    char name[96];
    std::snprintf(name, sizeof name,
                  "an-upload-with-a-long-descriptive-name-the-listing-does-not-name-%07d.tar.gz",
                  i);
    createSparseFile(dir / name, 1);
  }
}

std::string lowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

void writeAll(const fs::path& path, const std::string& bytes) {
  // Binary mode keeps the CR LF line ends and the 0x1A byte exactly as given.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void refuseImpossibleSizes(const fs::path& top, const SyntheticBbs& shape) {
  if (shape.areas < 0 || shape.areas > 1'000'000) {
    throw std::invalid_argument("areas must be 0 to 1,000,000, not " + std::to_string(shape.areas));
  }
  if (!shape.subdirectory.empty() && shape.entries > 99'999) {
    throw std::invalid_argument("entries in a sub-directory must be at most 99,999");
  }
  if (shape.entries < 0 || shape.entries > 10'000'000) {
    throw std::invalid_argument("entries must be 0 to 10,000,000, not " +
                                std::to_string(shape.entries));
  }
  if (shape.recordsAboveLimit < 0)
    throw std::invalid_argument("records above the limit must be >= 0");
  struct statvfs space;
  if (::statvfs(top.c_str(), &space) != 0)
    throw std::invalid_argument("cannot inspect " + top.string());
  // Counted in double because areas times entries can reach 10^13, far past an int.
  const double files =
      (shape.createFiles ? double(shape.areas) * shape.entries : 0.0) + shape.otherFiles;
  // Some file systems report zero inodes in total because they have no fixed number; the check is
  // then skipped. The default shape counts 200,000 files, 200 for the areas' directories and
  // listings, and 16 more.
  if (space.f_files != 0 && files + shape.areas * 2.0 + 16 > double(space.f_favail)) {
    throw std::invalid_argument("the file system has " + std::to_string(space.f_favail) +
                                " free inodes; the BBS needs " + std::to_string(files));
  }
  const double listingBytes = double(shape.areas) * shape.entries * 40.0;
  if (listingBytes > double(space.f_bavail) * double(space.f_frsize) * 0.5) {
    throw std::invalid_argument("not enough free disk space for the listings");
  }
}

}  // namespace

// Area 1, entry 1 gives 1000 + 7 + 13 = 1020. The entry's part starts again at 0 with entry 5000,
// so it adds at most 4999 * 13 = 64,987.
std::uint64_t syntheticFileSize(int area, int entry) {
  return 1000 + static_cast<std::uint64_t>(area) * 7 +
         static_cast<std::uint64_t>(entry % 5000) * 13;
}

void buildSyntheticBbs(const fs::path& top, const SyntheticBbs& shape) {
  // statvfs needs an existing path, so the top directory is made before the check.
  fs::create_directories(top);
  refuseImpossibleSizes(top, shape);
  writeAll(top / "KEMBRIX.CFG", "BBS\r\nBench Sysop\r\n");
  fs::create_directories(top / "BBS/mwork");
  fs::create_directories(top / "BBS/display");
  std::string database;
  for (int area = 1; area <= shape.areas; ++area) {
    char dirName[16];
    std::snprintf(dirName, sizeof dirName, "A%05d", area);
    const fs::path dir = top / "BBS/FILES" / dirName;
    fs::create_directories(dir);
    const std::string filesDirName = shape.oneSharedDirectory ? "SHARED" : dirName;
    fs::path filesDir = top / "BBS/FILES" / filesDirName;
    if (!shape.subdirectory.empty()) filesDir /= shape.subdirectory;
    fs::create_directories(filesDir);
    // A shared directory gets its files once.
    const bool createFiles = shape.createFiles && (!shape.oneSharedDirectory || area == 1);
    std::string listing;
    // A line with a 12-character name and a five-digit size takes 39 bytes, and a tenth of the
    // 53-byte continuation line brings that to about 44.
    listing.reserve(static_cast<std::size_t>(shape.entries) * 48);
    for (int entry = 1; entry <= shape.entries; ++entry) {
      std::string name = entryName(entry, !shape.subdirectory.empty());
      const std::string listed =
          shape.subdirectory.empty() ? name : shape.subdirectory + "\\" + name;
      listing +=
          listed + "  " + std::to_string(syntheticFileSize(area, entry)) + "  01-01-95  A file\r\n";
      if (entry % 10 == 0) listing += "             a continuation line of its description\r\n";
      if (!createFiles) continue;
      // In a shared directory the sizes are area 1's: entry 1 has 1020 bytes on disk while area 2
      // lists it with 1027.
      createSparseFile(filesDir / (shape.lowerCaseOnDisk ? lowerCase(name) : name),
                       syntheticFileSize(area, entry));
    }
    if (shape.otherFiles > 0 && (!shape.oneSharedDirectory || area == 1)) {
      createOtherFiles(filesDir, shape.otherFiles);
    }
    listing += '\x1A';
    const std::string dosDir = std::string("BBS\\FILES\\") + dirName;
    // The record names the directory without the sub-directory, which the listed names carry
    // themselves.
    const std::string dosFilesDir = std::string("BBS\\FILES\\") + filesDirName;
    std::string dosListing = dosDir + "\\FILES.BBS";
    if (shape.listingsInOneDirectory) {
      fs::create_directories(top / "BBS/LISTS");
      writeAll(top / "BBS/LISTS" / (std::string(dirName) + ".BBS"), listing);
      dosListing = std::string("BBS\\LISTS\\") + dirName + ".BBS";
    } else {
      writeAll(dir / "FILES.BBS", listing);
    }
    database += areaRecordBytes(0, "Area " + std::to_string(area), dosFilesDir, dosListing);
  }
  for (int i = 0; i < shape.recordsAboveLimit; ++i) {
    database += areaRecordBytes(100, "Hidden", "BBS\\NONE", "BBS\\NONE\\FILES.BBS");
  }
  // Written last, so a build that throws earlier in a new tree leaves no farea.dat; view_bench.cpp
  // takes that file as the sign that a kept tree need not be built again.
  writeAll(top / "BBS/mwork/farea.dat", database);
}

}  // namespace kembrix
