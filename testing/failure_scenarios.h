#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testing/bbs_tree.h"

namespace kembrix {

// A run that ends at its error report, as a sysop meets it. Each scenario is
// run both in this process and as the built program, on a tree made by
// makeFailureScenarioBbs() and then changed by `arrange`.
struct FailureScenario {
  const char* label;
  std::function<void(BbsTree&)> arrange;
  std::string argument;
  std::string report;  // the report line, "Error 76 at pgm-ctr: 210"
  // Every line on standard error, each without "kembrix: " and the line end.
  // Whatever the failure, an existing display file stays as it was.
  std::vector<std::string> standardError;
};

// Every scenario, in one table.
const std::vector<FailureScenario>& failureScenarios();

// The starting tree: a standard BBS run by "Sam" with one area at level 10,
// area 1 "Games", whose listing names two files that are there.
void makeFailureScenarioBbs(BbsTree& tree);

// The display file the scenario's argument names, relative to the tree.
std::string displayFileOf(const FailureScenario& scenario);

// Arranges `tree` for the scenario: an old display file for its argument,
// then the scenario's own change. Returns the tree's snapshot after that.
std::map<std::string, BbsTree::Entry> arrangeFailure(BbsTree& tree,
                                                     const FailureScenario& scenario);

// The tree after the run: as it was, the display file included; only the
// display directory's time may have changed.
void expectTreeAfterFailure(const BbsTree& tree, const FailureScenario& scenario,
                            const std::map<std::string, BbsTree::Entry>& before);

// Everything below the tree except the display file (a path relative to the
// tree) stays as it was.
void expectOnlyDisplayFileChanged(const std::map<std::string, BbsTree::Entry>& before,
                                  const std::map<std::string, BbsTree::Entry>& after,
                                  const std::string& displayFile);

// The whole standard error the scenario expects.
std::string standardErrorOf(const FailureScenario& scenario);

}  // namespace kembrix
