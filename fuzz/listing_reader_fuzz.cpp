// Any bytes as a listing: lines never longer than their head, and never more
// lines than line ends plus one.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "areas/listing_reader.h"
#include "dos/path_resolver.h"
#include "fuzz/fuzz_tree.h"

using namespace kembrix;

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzTree tree;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  tree.writeFile("L", bytes);
  PosixFileSystem fs(tree.fd());
  std::optional<OpenedFile> file =
      openExistingForReading(fs, PathStarts{}, "L", Location::listingLookup, Location::listingOpen);
  if (!file) {
    if (size != 0) std::abort();
    return 0;
  }
  ListingReader reader(fs, file->handle.fd(), Location::listingRead);
  std::string head;
  std::size_t lines = 0;
  std::size_t limit = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\r')) + 1;
  while (reader.nextLine(head)) {
    if (head.size() > ListingReader::kHeadLength) std::abort();
    if (head.find('\r') != std::string::npos || head.find('\x1A') != std::string::npos)
      std::abort();
    if (++lines > limit) std::abort();
  }
  return 0;
}
