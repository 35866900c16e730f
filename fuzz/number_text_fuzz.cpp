// Any text read as a level: never a crash, the limit always in range.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/level_argument.h"
#include "settings/number_text.h"

using namespace kembrix;

// NOLINTNEXTLINE(readability-identifier-naming): the name libFuzzer calls
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::int32_t value = readRoundedNumber(text);
  if (value < -32768 || value > 32767) std::abort();
  RunSettings settings;
  readLevelArgument(text, settings);
  if (settings.levelLimit > 9999) std::abort();
  if ((settings.levelTag == "ALL") != (settings.levelText == "9999")) std::abort();
  return 0;
}
