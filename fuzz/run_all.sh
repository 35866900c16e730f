#!/usr/bin/env bash
# Runs every fuzz target for a fixed time on a copy of its seed corpus and
# fails on any crash, leak or sanitizer report.
#   fuzz/run_all.sh BUILD_DIR SECONDS_PER_TARGET
set -euo pipefail
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in number_text configuration listing_reader whole_run; do
  mkdir -p "$work/$target"
  cp "$here/corpus/$target/"* "$work/$target/"
  if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$work/" "$work/$target" >"$work/$target.log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$work/$target.log" | grep -o '[0-9]*$')
    echo "fuzz_$target: ${runs} inputs in ${seconds} s, no finding"
  else
    echo "fuzz_$target: FINDING"
    tail -40 "$work/$target.log"
    status=1
  fi
done
exit $status
