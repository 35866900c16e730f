#pragma once

#include "display/version.h"  // kVersionText, made from the project's version

namespace kembrix {

// The program's own texts, shown on the screen and written into the footer.
inline constexpr char kTitleText[] = "Kembrix - The Orbisk Files Directory Lister";
// Exactly 58 characters, on one line.
inline constexpr char kNoticeLine[] = "Freeware for sysops: copy and share it freely. No warranty";

static_assert(sizeof(kTitleText) - 1 == 43);
static_assert(sizeof(kNoticeLine) - 1 == 58);

}  // namespace kembrix
