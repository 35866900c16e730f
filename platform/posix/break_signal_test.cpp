#include "platform/break_signal.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <vector>

namespace kembrix {

namespace {

// The break signals with their default actions, whatever the test runner
// was started with (a script's background job has SIGINT ignored).
void defaultBreakActions() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
}

TEST(BreakSignal, NotesTheBreakSignalsAndKeepsItsHandlersAfterwards) {
  struct sigaction saved[4]{};
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};
  for (int i = 0; i < 4; ++i) ::sigaction(signals[i], nullptr, &saved[i]);
  defaultBreakActions();
  {
    BreakSignal watcher;
    EXPECT_FALSE(BreakSignal::takeRequest());
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      std::raise(signal);
      EXPECT_TRUE(BreakSignal::takeRequest()) << signal;
      EXPECT_FALSE(BreakSignal::takeRequest()) << signal;  // taken and cleared in one step
    }
    std::raise(SIGPIPE);  // ignored
    std::raise(SIGXFSZ);  // ignored: a write past the size limit fails instead
  }
  // A break while the run ends, after the watcher is gone, is still only noted.
  std::raise(SIGTERM);
  EXPECT_TRUE(BreakSignal::takeRequest());
  for (int i = 0; i < 4; ++i) ::sigaction(signals[i], &saved[i], nullptr);
}

TEST(BreakSignal, RemembersWhichSignalAskedLast) {
  struct sigaction saved[3]{};
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  const char* const words[] = {"SIGINT (Ctrl+C)", "SIGTERM", "SIGHUP (the terminal hung up)"};
  for (int i = 0; i < 3; ++i) ::sigaction(signals[i], nullptr, &saved[i]);
  defaultBreakActions();
  BreakSignal watcher;
  for (int i = 0; i < 3; ++i) {
    std::raise(signals[i]);
    EXPECT_EQ(BreakSignal::latestSignalWords(), words[i]);
    EXPECT_TRUE(BreakSignal::takeRequest()) << words[i];
  }
  // The handler's way in, as the tests of either host use it.
  BreakSignal::noteRequest(SIGTERM);
  EXPECT_EQ(BreakSignal::latestSignalWords(), "SIGTERM");
  EXPECT_TRUE(BreakSignal::takeRequest());
  for (int i = 0; i < 3; ++i) ::sigaction(signals[i], &saved[i], nullptr);
}

// nohup starts the program with SIGHUP ignored, and a script's background
// job with SIGINT ignored: the caller wants the run to outlive them, so
// each stays ignored, and the other two still break the run.
TEST(BreakSignal, ABreakSignalTheProgramWasStartedWithIgnoredStaysIgnored) {
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction saved[3]{};
  for (int i = 0; i < 3; ++i) ::sigaction(signals[i], nullptr, &saved[i]);
  for (const int ignored : signals) {
    defaultBreakActions();
    std::signal(ignored, SIG_IGN);
    BreakSignal watcher;
    struct sigaction now {};
    ::sigaction(ignored, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN) << ignored;
    std::raise(ignored);
    EXPECT_FALSE(BreakSignal::takeRequest()) << ignored;
    for (const int other : signals) {
      if (other == ignored) continue;
      std::raise(other);
      EXPECT_TRUE(BreakSignal::takeRequest()) << other << " with " << ignored << " ignored";
    }
  }
  for (int i = 0; i < 3; ++i) ::sigaction(signals[i], &saved[i], nullptr);
}

}  // namespace

namespace {

struct RecordingListener : JobControlListener {
  void suspending() override { note("suspending"); }
  void continued() override { note("continued"); }
  void resized() override { note("resized"); }
  void note(const char* what) {
    std::lock_guard lock(mutex);
    calls.emplace_back(what);
    changed.notify_all();
  }
  bool waitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [&] { return calls.size() >= count; });
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> calls;
};

bool blockedHere(int signal) {
  sigset_t mask;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, signal) == 1;
}

TEST(JobControlSignals, ReportsResizeAndContinueOnItsOwnThreadUntilItEnds) {
  RecordingListener listener;
  {
    JobControlSignals watcher(listener);
    EXPECT_TRUE(blockedHere(SIGWINCH));  // taken by the watcher's thread, never here
    EXPECT_TRUE(blockedHere(SIGTSTP));
    ::kill(::getpid(), SIGWINCH);
    ASSERT_TRUE(listener.waitFor(1));
    ::kill(::getpid(), SIGCONT);
    ASSERT_TRUE(listener.waitFor(2));
  }
  EXPECT_EQ(listener.calls, (std::vector<std::string>{"resized", "continued"}));
  // Once it has ended, the signals are the process's own again.
  EXPECT_FALSE(blockedHere(SIGWINCH));
  EXPECT_FALSE(blockedHere(SIGTSTP));
  ::kill(::getpid(), SIGWINCH);  // ignored by default
  EXPECT_EQ(listener.calls.size(), 2U);
}

}  // namespace

}  // namespace kembrix
