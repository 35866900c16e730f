#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/thread_annotations.h"

namespace kembrix {

// A std::mutex the thread-safety analysis knows as a capability, so a member
// marked KEMBRIX_GUARDED_BY(mutex_) cannot be touched without holding it.
class KEMBRIX_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() KEMBRIX_ACQUIRE() { mutex_.lock(); }
  void unlock() KEMBRIX_RELEASE() { mutex_.unlock(); }
  bool tryLock() KEMBRIX_TRY_ACQUIRE(true) { return mutex_.try_lock(); }

 private:
  friend class MutexLock;
  std::mutex mutex_;
};

// Holds a Mutex for its own life, and waits on condition variables with it.
// A wait lets the mutex go and holds it again before it returns, so to the
// analysis the mutex is held throughout: a predicate is written as a loop
// around wait(), where the guarded members it reads are checked.
class KEMBRIX_SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) KEMBRIX_ACQUIRE(mutex) : lock_(mutex.mutex_) {}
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
  void lock() KEMBRIX_ACQUIRE() { lock_.lock(); }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace kembrix
