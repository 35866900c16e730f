#pragma once

namespace kembrix {

// 128-bit integers for exact intermediate arithmetic (number reading, clock
// ticks); a compiler extension on every host the program builds on.
__extension__ typedef __int128 WideInt;
__extension__ typedef unsigned __int128 WideUnsigned;

}  // namespace kembrix
