#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/thread_annotations.h"

namespace kembrix {

// A std::mutex the thread-safety analysis knows as a capability, so a member
// marked KEMBRIX_GUARDED_BY(mutex_) cannot be touched without holding it.
//
// A thread that finds it held tries again for a few microseconds before it
// sleeps: the run's mutexes are held for a few hundred instructions, and on
// a board of small areas sixteen workers meet at them thousands of times a
// run, where each sleep and wake-up cost far more than the wait it avoided.
class KEMBRIX_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() KEMBRIX_ACQUIRE() { lockSpinningFirst(mutex_); }
  void unlock() KEMBRIX_RELEASE() { mutex_.unlock(); }
  bool tryLock() KEMBRIX_TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  friend class MutexLock;
  static void lockSpinningFirst(std::mutex& mutex);
  std::mutex mutex_;
};

// Holds a Mutex for its own life, and waits on condition variables with it.
// A wait lets the mutex go and holds it again before it returns, so to the
// analysis the mutex is held throughout: a predicate is written as a loop
// around wait(), where the guarded members it reads are checked.
class KEMBRIX_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) KEMBRIX_ACQUIRE(mutex) : lock_(mutex.mutex_, std::defer_lock) {
    lock();
  }
  // Takes over a mutex the caller has already locked.
  MutexLock(Mutex& mutex, std::adopt_lock_t) KEMBRIX_REQUIRES(mutex)
      : lock_(mutex.mutex_, std::adopt_lock) {}
  ~MutexLock() KEMBRIX_RELEASE() = default;
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void wait(std::condition_variable& condition) { condition.wait(lock_); }
  template <typename Rep, typename Period>
  std::cv_status waitFor(std::condition_variable& condition,
                         const std::chrono::duration<Rep, Period>& time) {
    return condition.wait_for(lock_, time);
  }
  template <typename Clock, typename Duration>
  std::cv_status waitUntil(std::condition_variable& condition,
                           const std::chrono::time_point<Clock, Duration>& deadline) {
    return condition.wait_until(lock_, deadline);
  }

  // Lets the mutex go before the end of the scope, and takes it again.
  void unlock() KEMBRIX_RELEASE() { lock_.unlock(); }
  void lock() KEMBRIX_ACQUIRE() {
    std::mutex& mutex = *lock_.mutex();
    Mutex::lockSpinningFirst(mutex);
    lock_ = std::unique_lock<std::mutex>(mutex, std::adopt_lock);
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace kembrix
