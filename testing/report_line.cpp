// reportLine, the same on every host (run_program.h declares it).
#include <regex>

#include "testing/run_program.h"

namespace kembrix {

std::string reportLine(const std::string& transcript) {
  std::smatch match;
  static const std::regex report("Error [0-9]+( at pgm-ctr: [0-9]+)?");
  if (std::regex_search(transcript, match, report)) return match.str();
  return "";
}

}  // namespace kembrix
