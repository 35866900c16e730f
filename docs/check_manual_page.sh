#!/usr/bin/env bash
# The manual pages render without a complaint from groff or mandoc.
#   check_manual_page.sh PAGE...
# Exit 77 (skipped) when neither is installed; a missing one is named.
set -uo pipefail
checked=0
failed=0
with_groff() {
  local complaints
  complaints=$(groff -ww -man -Tutf8 "$1" 2>&1 >/dev/null)
  [ -z "$complaints" ] || { printf 'groff -ww -man %s:\n%s\n' "$1" "$complaints" >&2; failed=1; }
}
with_mandoc() {
  local complaints
  if ! complaints=$(mandoc -Tlint -Wstyle "$1" 2>&1) || [ -n "$complaints" ]; then
    printf 'mandoc -Tlint %s:\n%s\n' "$1" "$complaints" >&2
    failed=1
  fi
}
for checker in groff mandoc; do
  if command -v "$checker" >/dev/null; then
    for page in "$@"; do "with_$checker" "$page"; done
    checked=$((checked + 1))
  else
    echo "$checker is not installed (package ${checker/groff/groff-base}): not checked with it" >&2
  fi
done
[ "$checked" -gt 0 ] || exit 77
[ "$failed" -eq 0 ] || exit 1
echo "$*: no complaint from groff or mandoc"
