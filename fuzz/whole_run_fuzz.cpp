// A whole run on fuzzed database and listing bytes: it ends with a display
// file or the error report, and the BBS's own files stay as they were.
#include <cstdlib>
#include <string>

#include "app/run.h"
#include "console/terminal_screen.h"
#include "fuzz/fuzz_tree.h"
#include "testing/fakes.h"

namespace {
std::string readFile(const std::string& path) {
  std::string bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    std::fclose(file);
  }
  return bytes;
}
}  // namespace

// Input: the first byte splits the rest into the database and the listing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzTree tree = [] {
    FuzzTree t;
    t.write("KEMBRIX.CFG", "BBS\r\nSysop\r\n");
    t.makeDirectory("BBS/mwork");
    t.makeDirectory("BBS/display");
    t.makeDirectory("BBS/AREA");
    t.write("BBS/AREA/A.ZIP", "0123456789");
    return t;
  }();
  if (size == 0) return 0;
  std::size_t split = std::min<std::size_t>(size - 1, static_cast<std::size_t>(data[0]) * 64);
  std::string database(reinterpret_cast<const char*>(data) + 1, split);
  std::string listing(reinterpret_cast<const char*>(data) + 1 + split, size - 1 - split);
  tree.write("BBS/mwork/farea.dat", database);
  tree.write("BBS/AREA/FILES.BBS", listing);

  PosixFileSystem host(tree.fd());
  InterruptRetryingFileSystem fs(host);
  NoScreen sink;
  FakeClock clock;
  FakeBreaks breaks;
  TextConsole console(sink, clock, breaks);
  MemoryDiagnostics standardError;
  const std::string top = tree.top();
  if (runKembrix(std::string_view("0"), fs, console, standardError, [&] { return top; }) != 0) {
    std::abort();
  }
  std::string transcript = TranscriptScreen::transcript(console.screen());
  bool finished = transcript.find("Freeware for sysops") != std::string::npos;
  bool failed = transcript.find("Error ") != std::string::npos;
  if (finished == failed) std::abort();
  if (readFile(tree.top() + "/BBS/mwork/farea.dat") != database) std::abort();
  if (readFile(tree.top() + "/BBS/AREA/FILES.BBS") != listing) std::abort();
  if (readFile(tree.top() + "/BBS/AREA/A.ZIP") != "0123456789") std::abort();
  std::string display = readFile(tree.top() + "/BBS/display/dirs0.bbs");
  if (finished && display.substr(display.size() - 2) != "\r\n") std::abort();
  return 0;
}
