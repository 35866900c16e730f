#!/usr/bin/env bash
# The manual pages render without a complaint from groff or mandoc, in every
# locale a server or cron runs man in: groff with its default device and the
# terminal devices that man picks (ASCII in the POSIX locale, where a glyph
# without an ASCII form is dropped with a warning, UTF-8 in a UTF-8 one).
#   check_manual_page.sh PAGE...
# Exit 77 (skipped) when neither is installed; a missing one is named.
set -uo pipefail
checked=0
failed=0
with_groff() {
  local complaints setting locale device
  for setting in C: C:-Tascii C:-Tlatin1 C.UTF-8: C.UTF-8:-Tutf8; do
    locale=${setting%%:*}
    device=${setting#*:}
    complaints=$(LC_ALL=$locale groff -ww -man -z $device "$1" 2>&1)
    [ -z "$complaints" ] || {
      printf 'LC_ALL=%s groff -ww -man -z %s %s:\n%s\n' "$locale" "$device" "$1" "$complaints" >&2
      failed=1
    }
  done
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
