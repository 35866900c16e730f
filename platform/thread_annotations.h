#pragma once

// Clang's thread-safety analysis (-Wthread-safety): which mutex guards a
// member, which a function needs held, which it takes or lets go. Other
// compilers see nothing. Use them through Mutex and MutexLock
// (platform/mutex.h): libstdc++'s std::mutex carries no annotations.

#if defined(__clang__)
#define KEMBRIX_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define KEMBRIX_THREAD_ANNOTATION(x)
#endif

#define KEMBRIX_CAPABILITY(x) KEMBRIX_THREAD_ANNOTATION(capability(x))
#define KEMBRIX_SCOPED_CAPABILITY KEMBRIX_THREAD_ANNOTATION(scoped_lockable)
#define KEMBRIX_GUARDED_BY(x) KEMBRIX_THREAD_ANNOTATION(guarded_by(x))
#define KEMBRIX_PT_GUARDED_BY(x) KEMBRIX_THREAD_ANNOTATION(pt_guarded_by(x))
#define KEMBRIX_REQUIRES(...) KEMBRIX_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define KEMBRIX_EXCLUDES(...) KEMBRIX_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define KEMBRIX_ACQUIRE(...) KEMBRIX_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define KEMBRIX_RELEASE(...) KEMBRIX_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define KEMBRIX_TRY_ACQUIRE(...) KEMBRIX_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define KEMBRIX_NO_THREAD_SAFETY_ANALYSIS KEMBRIX_THREAD_ANNOTATION(no_thread_safety_analysis)
