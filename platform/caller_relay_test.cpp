/*
 * Checks the parent's relay rule as a table of signals and expected actions, with no process split
 * and no signal sent, since relayActionFor decides from the fields of RelayedSignal alone.
 */
#include "platform/caller_relay.h"

#include <gtest/gtest.h>

namespace kembrix {

namespace {

using Kind = RelayedSignal::Kind;

struct RuleCase {
  const char* name;
  // The rows fill this by position: kind, sentByAProcess, fromTheChild, beforeTheChild. So
  // {Kind::report, true, false, false} is the report's signal from a process other than the child;
  // it leaves the switch by its break and comes out as passOn. Swapping two of the bool fields
  // would still compile and change what the rows mean.
  RelayedSignal signal;
  RelayAction expected;
};

TEST(CallerRelay, PassesOnWhatReachedTheParentAloneAndNothingTwice) {
  const RuleCase cases[] = {
      {"kill PID from a supervisor", {Kind::terminating, true, false, false}, RelayAction::passOn},
      {"Ctrl+C or a hang-up, to the whole group",
       {Kind::terminating, false, false, false},
       RelayAction::leave},
      {"the terminal's, before the child existed",
       {Kind::terminating, false, false, true},
       RelayAction::passOn},
      {"a supervisor's, before the child existed",
       {Kind::terminating, true, false, true},
       RelayAction::passOn},
      {"one the child sent", {Kind::terminating, true, true, false}, RelayAction::leave},
      {"the child ended, stopped or went on",
       {Kind::childChanged, false, false, false},
       RelayAction::lookAtChild},
      {"the child's report", {Kind::report, true, true, false}, RelayAction::endAsReported},
      {"the report's signal from another process",
       {Kind::report, true, false, false},
       RelayAction::passOn},
      {"the report's signal from the kernel",
       {Kind::report, false, false, false},
       RelayAction::leave},
      {"Ctrl+Z, to the whole group",
       {Kind::stop, false, false, false},
       RelayAction::stopAfterChild},
      {"kill -TSTP PID", {Kind::stop, true, false, false}, RelayAction::passOnAndStopAfterChild},
      {"Ctrl+Z before the child existed",
       {Kind::stop, false, false, true},
       RelayAction::passOnAndStopAfterChild},
      {"a stop the child sent", {Kind::stop, true, true, false}, RelayAction::leave},
  };
  for (const RuleCase& c : cases) {
    // EXPECT rather than ASSERT lets the later rows run after a mismatch, and the name tells which
    // row failed.
    EXPECT_EQ(relayActionFor(c.signal), c.expected) << c.name;
  }
}

}  // namespace

}  // namespace kembrix
