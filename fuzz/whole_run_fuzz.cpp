// A whole run on fuzzed database and listing bytes: it ends with a display
// file or the error report, and the BBS's own files stay as they were.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "app/run.h"
#include "console/terminal_screen.h"
#include "fuzz/fuzz_tree.h"
#include "testing/fakes.h"

using namespace kembrix;

namespace {
// The BBS the fuzzed files go into: set up, with one area directory holding
// one file.
struct WholeRunTree : FuzzTree {
  WholeRunTree() {
    writeFile("KEMBRIX.CFG", "BBS\r\nSysop\r\n");
    makeDirectory("BBS/mwork");
    makeDirectory("BBS/display");
    makeDirectory("BBS/AREA");
    writeFile("BBS/AREA/A.ZIP", "0123456789");
  }
};
}  // namespace

// Input: the first byte splits the rest into the database and the listing.
// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static WholeRunTree tree;
  if (size == 0) return 0;
  std::size_t split = std::min<std::size_t>(size - 1, static_cast<std::size_t>(data[0]) * 64);
  std::string database(reinterpret_cast<const char*>(data) + 1, split);
  std::string listing(reinterpret_cast<const char*>(data) + 1 + split, size - 1 - split);
  tree.writeFile("BBS/mwork/farea.dat", database);
  tree.writeFile("BBS/AREA/FILES.BBS", listing);

  PosixFileSystem host(tree.fd());
  InterruptRetryingFileSystem fs(host);
  NoScreen sink;
  FakeClock clock;
  FakeBreaks breaks;
  TextConsole console(sink, clock, breaks);
  MemoryDiagnostics standardError;
  const auto currentDirectory = [] { return tree.top().string(); };
  if (runKembrix(std::string_view("0"), fs, console, standardError, currentDirectory) != 0) {
    std::abort();
  }
  std::string transcript = TranscriptScreen::transcript(console.screen());
  bool finished = transcript.find("Freeware for sysops") != std::string::npos;
  bool failed = transcript.find("Error ") != std::string::npos;
  if (finished == failed) std::abort();
  if (tree.read("BBS/mwork/farea.dat") != database) std::abort();
  if (tree.read("BBS/AREA/FILES.BBS") != listing) std::abort();
  if (tree.read("BBS/AREA/A.ZIP") != "0123456789") std::abort();
  std::string display = tree.read("BBS/display/dirs0.bbs");
  if (finished && display.substr(display.size() - 2) != "\r\n") std::abort();
  return 0;
}
