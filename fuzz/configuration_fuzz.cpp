// Any bytes as KEMBRIX.CFG: set up or not, or a run-ending failure; never a
// crash, and a root always ending in a backslash.
#include <cstdlib>
#include <string>

#include "dos/errors.h"
#include "fuzz/fuzz_tree.h"
#include "settings/configuration.h"

using namespace kembrix;

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzTree tree;
  tree.writeFile("KEMBRIX.CFG", std::string(reinterpret_cast<const char*>(data), size));
  PosixFileSystem fs(tree.fd());
  RunSettings settings;
  try {
    if (loadConfiguration(fs, settings)) {
      if (settings.bbsRoot.empty() || settings.bbsRoot.back() != '\\') std::abort();
      if (settings.sysopName.find('\r') != std::string::npos) std::abort();
    } else if (size != 0) {
      std::abort();
    }
  } catch (const RunFailure& failure) {
    if (failure.errorNumber() != 15) std::abort();  // only a line too long may end it
  }
  return 0;
}
