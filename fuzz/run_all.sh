#!/usr/bin/env bash
# Runs every fuzz target (one for each *_fuzz.cpp here, as fuzz/CMakeLists.txt
# builds them) for a fixed time on a copy of its seed corpus, corpus/NAME,
# and fails on any crash, leak or sanitizer report.
#   fuzz/run_all.sh BUILD_DIR SECONDS_PER_TARGET [JOBS]
# JOBS targets run at once (default 1), each a single process on a core of
# its own, so each still gets SECONDS of fuzzing; the lines come out in the
# targets' order.
# What a finding leaves is kept: the reproducers libFuzzer writes and the
# target's log, in BUILD_DIR/fuzz/findings.TIME/ (removed again when empty).
# Replay one with BUILD_DIR/fuzz/fuzz_NAME REPRODUCER.
set -euo pipefail
build=$1
seconds=$2
jobs=${3:-1}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)  # the corpora the targets grow, and their logs
findings="$build/fuzz/findings.$(date -u +%Y%m%dT%H%M%SZ)"
mkdir -p "$findings"
trap 'rm -rf "$work"; rmdir "$findings" 2>/dev/null || true' EXIT
# fuzz_one NAME: one target's run; its lines go to $work/NAME.result, its
# exit status says whether it found something.
fuzz_one() {
  local target=$1
  local program="$build/fuzz/fuzz_$target"
  if [ ! -x "$program" ] || [ ! -d "$here/corpus/$target" ]; then
    echo "fuzz_$target: not built, or no seed corpus in fuzz/corpus/$target"
    return 1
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
    return 1
  fi
}
targets=()
pids=()
for source in "$here"/*_fuzz.cpp; do
  target=$(basename "$source" _fuzz.cpp)
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$target" >"$work/$target.result" 2>&1 &
  targets+=("$target")
  pids+=($!)
done
status=0
for index in "${!targets[@]}"; do
  wait "${pids[$index]}" || status=1
  cat "$work/${targets[$index]}.result"
done
exit $status
