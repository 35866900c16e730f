#include "platform/mutex.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>
#include <vector>

namespace kembrix {

namespace {

// Threads that meet at the mutex all the time, as the workers do: every
// increment is kept, whether a thread got the mutex while trying or only
// after it slept.
TEST(Mutex, KeepsOutEveryOtherHolderWhileContended) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 20'000;
  Mutex mutex;
  long counter = 0;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        MutexLock lock(mutex);
        // A read and a write apart, so a second holder would lose one.
        const long seen = counter;
        std::this_thread::yield();
        counter = seen + 1;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, long{kThreads} * kRounds);
}

// A lock let go and taken again in its scope, and a wait, hold the mutex
// again when they return.
TEST(Mutex, ALockTakenAgainOrWaitedOnIsHeldAfter) {
  Mutex mutex;
  // Whether another thread finds the mutex held (a thread may not try a
  // mutex it holds itself).
  auto heldElsewhereIs = [&](bool held) {
    bool got = false;
    std::thread([&] {
      if (mutex.tryLock()) {
        mutex.unlock();
        got = true;
      }
    }).join();
    return got != held;
  };
  std::condition_variable changed;
  bool ready = false;
  std::thread setter;
  {
    MutexLock lock(mutex);
    lock.unlock();
    EXPECT_TRUE(heldElsewhereIs(false));
    lock.lock();
    EXPECT_TRUE(heldElsewhereIs(true));
    setter = std::thread([&] {
      MutexLock inner(mutex);
      ready = true;
      changed.notify_one();
    });
    while (!ready) lock.wait(changed);
    EXPECT_TRUE(heldElsewhereIs(true));
  }
  setter.join();
  EXPECT_TRUE(heldElsewhereIs(false));
}

}  // namespace

}  // namespace kembrix
