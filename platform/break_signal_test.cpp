#include "platform/break_signal.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(BreakSignal, NotesTheBreakSignalsAndKeepsItsHandlersAfterwards) {
  struct sigaction saved[4]{};
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};
  for (int i = 0; i < 4; ++i) ::sigaction(signals[i], nullptr, &saved[i]);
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

}  // namespace
