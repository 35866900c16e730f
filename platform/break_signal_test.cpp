#include "platform/break_signal.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

extern "C" void otherHandler(int) {}

TEST(BreakSignal, NotesTheBreakSignalsAndRestoresTheOldHandlers) {
  struct sigaction mine {};
  mine.sa_handler = otherHandler;
  sigemptyset(&mine.sa_mask);
  struct sigaction saved {};
  ::sigaction(SIGINT, &mine, &saved);
  {
    BreakSignal watcher;
    EXPECT_FALSE(BreakSignal::takeRequest());
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      std::raise(signal);
      EXPECT_TRUE(BreakSignal::takeRequest()) << signal;
      EXPECT_FALSE(BreakSignal::takeRequest()) << signal;  // taken and cleared in one step
    }
    std::raise(SIGPIPE);  // ignored while the run lasts
  }
  struct sigaction now {};
  ::sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, otherHandler);
  ::sigaction(SIGINT, &saved, nullptr);
}

}  // namespace
