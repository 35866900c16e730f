#pragma once

#include <cstdint>
#include <string>

#include "dos/path_starts.h"
#include "platform/host_traits.h"

namespace kembrix {

// The run's settings: the level part is filled from the argument before the
// banner, the configuration part from KEMBRIX.CFG after it; read-only after.
struct RunSettings {
  std::string levelText;        // argument without leading blanks, or "9999"
  std::int16_t levelLimit = 0;  // areas at or below it are listed; at most 9999
  std::string levelTag;         // "ALL" for the level text "9999", else the level text
  std::string bbsRoot;          // line 1 of KEMBRIX.CFG, always ending in "\"
  std::string sysopName;        // line 2 of KEMBRIX.CFG, byte for byte
  DriveMap drives;              // drive lines of KEMBRIX.CFG (line 3 on)
  HostPathRules pathRules;      // the host's, as the composition root gives them
};

}  // namespace kembrix
