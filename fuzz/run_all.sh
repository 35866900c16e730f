#!/usr/bin/env bash
# Runs every fuzz target (one for each *_fuzz.cpp here, as fuzz/CMakeLists.txt
# builds them) for a fixed time on a copy of its seed corpus, corpus/NAME,
# and fails on any crash, leak or sanitizer report.
#   fuzz/run_all.sh BUILD_DIR SECONDS_PER_TARGET
# What a finding leaves is kept: the reproducers libFuzzer writes and the
# target's log, in BUILD_DIR/fuzz/findings.TIME/ (removed again when empty).
# Replay one with BUILD_DIR/fuzz/fuzz_NAME REPRODUCER.
set -euo pipefail
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)  # the corpora the targets grow, and their logs
findings="$build/fuzz/findings.$(date -u +%Y%m%dT%H%M%SZ)"
mkdir -p "$findings"
trap 'rm -rf "$work"; rmdir "$findings" 2>/dev/null || true' EXIT
status=0
for source in "$here"/*_fuzz.cpp; do
  target=$(basename "$source" _fuzz.cpp)
  program="$build/fuzz/fuzz_$target"
  if [ ! -x "$program" ] || [ ! -d "$here/corpus/$target" ]; then
    echo "fuzz_$target: not built, or no seed corpus in fuzz/corpus/$target"
    status=1
    continue
  fi
  mkdir -p "$work/$target"
  cp "$here/corpus/$target/"* "$work/$target/"
  if "$program" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$findings/$target-" "$work/$target" >"$work/$target.log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$work/$target.log" | grep -o '[0-9]*$')
    echo "fuzz_$target: ${runs} inputs in ${seconds} s, no finding"
  else
    echo "fuzz_$target: FINDING"
    tail -40 "$work/$target.log"
    cp "$work/$target.log" "$findings/$target.log"
    echo "fuzz_$target: kept in $findings:" $(cd "$findings" && ls -- "$target"-* "$target.log" 2>/dev/null)
    status=1
  fi
done
exit $status
