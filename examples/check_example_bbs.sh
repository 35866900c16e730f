#!/usr/bin/env bash
# The committed example BBS is exactly what make_example_bbs.py writes: the
# generator runs into a temporary directory, and KEMBRIX.CFG, drive_c/ and
# cdrom/ must match it file for file and byte for byte. Display files that a
# run of the program left in the example are not part of it.
#   check_example_bbs.sh EXAMPLES_DIR
# Exit 77 (skipped) where python3 is not installed.
set -euo pipefail
examples=$1
if ! command -v python3 >/dev/null; then
  echo "python3 is not installed: the example BBS is not checked" >&2
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$examples/make_example_bbs.py" "$work"
status=0
cmp "$work/KEMBRIX.CFG" "$examples/KEMBRIX.CFG" || status=1
for tree in drive_c cdrom; do
  diff -r --exclude='dirs*.bbs' "$work/$tree" "$examples/$tree" || status=1
done
if [ "$status" -ne 0 ]; then
  echo "the example BBS differs from what make_example_bbs.py writes;" \
       "run python3 examples/make_example_bbs.py and commit the result" >&2
fi
exit $status
