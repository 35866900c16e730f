#!/usr/bin/env bash
# The example units as systemd reads them: the service and timer for all
# levels, and the template pair for one level (checked as instance 20).
#   verify_units.sh PROGRAM UNIT_DIR
# UNIT_DIR holds the units as the build wrote them; they start the installed
# program, which need not be installed here: the check runs on copies that
# start PROGRAM instead. Any complaint fails it; exit 77 (skipped) where
# systemd-analyze is not installed.
set -euo pipefail
program=$1
units=$2
if ! command -v systemd-analyze >/dev/null; then
  echo "systemd-analyze is not installed: the example units are not checked" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$units/kembrix.service" "$units/kembrix.timer" "$work/"
cp "$units/kembrix@.service" "$work/kembrix@20.service"
cp "$units/kembrix@.timer" "$work/kembrix@20.timer"
for service in kembrix.service kembrix@20.service; do
  grep -q '^ExecStart=/[^ ]*/kembrix ' "$work/$service" || {
    echo "$service has no ExecStart= line that names the program by its full path" >&2
    exit 1
  }
  sed -i "s#^ExecStart=/[^ ]*/kembrix #ExecStart=$program #" "$work/$service"
done
status=0
for pair in "kembrix.service kembrix.timer" "kembrix@20.service kembrix@20.timer"; do
  read -r service timer <<<"$pair"
  if ! complaints=$(cd "$work" && systemd-analyze verify --man=no "$work/$service" "$work/$timer" 2>&1) ||
    [ -n "$complaints" ]; then
    echo "systemd-analyze verify $service $timer:" >&2
    echo "$complaints" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "the example units: systemd-analyze verify has no complaint"
exit "$status"
