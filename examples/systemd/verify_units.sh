#!/usr/bin/env bash
# The example service and timer as systemd reads them.
#   verify_units.sh PROGRAM UNIT_DIR
# The service names /usr/bin/kembrix, which need not be installed here: the
# check runs on copies that start PROGRAM instead. Any complaint fails it;
# exit 77 (skipped) where systemd-analyze is not installed.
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
sed -i "s#^ExecStart=/usr/bin/kembrix #ExecStart=$program #" "$work/kembrix.service"
grep -q "^ExecStart=$program " "$work/kembrix.service" || {
  echo "kembrix.service has no ExecStart=/usr/bin/kembrix line" >&2
  exit 1
}
if ! complaints=$(systemd-analyze verify --man=no "$work/kembrix.service" "$work/kembrix.timer" 2>&1) ||
  [ -n "$complaints" ]; then
  echo "systemd-analyze verify:" >&2
  echo "$complaints" >&2
  exit 1
fi
echo "kembrix.service and kembrix.timer: systemd-analyze verify has no complaint"
