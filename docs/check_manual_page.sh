#!/usr/bin/env bash
# The manual page renders without a complaint from groff or mandoc.
#   check_manual_page.sh PAGE
# Exit 77 (skipped) when neither is installed; a missing one is named.
set -uo pipefail
page=$1
checked=0
failed=0
if command -v groff >/dev/null; then
  complaints=$(groff -ww -man -Tutf8 "$page" 2>&1 >/dev/null)
  if [ -n "$complaints" ]; then
    echo "groff -ww -man:" >&2
    echo "$complaints" >&2
    failed=1
  fi
  checked=$((checked + 1))
else
  echo "groff is not installed (package groff-base): not checked with it" >&2
fi
if command -v mandoc >/dev/null; then
  if ! complaints=$(mandoc -Tlint -Wstyle "$page" 2>&1) || [ -n "$complaints" ]; then
    echo "mandoc -Tlint:" >&2
    echo "$complaints" >&2
    failed=1
  fi
  checked=$((checked + 1))
else
  echo "mandoc is not installed (package mandoc): not checked with it" >&2
fi
[ "$checked" -gt 0 ] || exit 77
[ "$failed" -eq 0 ] || exit 1
echo "$page: no complaint from groff or mandoc"
