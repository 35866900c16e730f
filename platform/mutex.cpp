#include "platform/mutex.h"

namespace kembrix {

namespace {

// Tries before a thread that finds the mutex held sleeps: with the pause
// below, 3 microseconds on the development machine (32 ns a pause), less
// where a pause is shorter.
constexpr int kSpins = 100;

// Tells the processor that this thread only waits, so it spends less on
// the loop and leaves more to a sibling thread of the same core.
inline void pauseInSpin() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  __asm__ __volatile__("yield");
#endif
}

}  // namespace

void Mutex::lockSpinningFirst(std::mutex& mutex) {
  for (int i = 0; i < kSpins; ++i) {
    if (mutex.try_lock()) return;
    pauseInSpin();
  }
  mutex.lock();
}

}  // namespace kembrix
