#!/usr/bin/env bash
# The committed dos/invisible_code_points.inc is what make_invisible_table.py
# writes from the installed Unicode data files.
#   check_invisible_table.sh SOURCE_DIR [UNICODE_DIR]
# Exit 77 (skipped) where python3 or the data files (Debian's unicode-data)
# are not installed.
set -euo pipefail
source_dir=$1
unicode_dir=${2:-/usr/share/unicode}
if ! command -v python3 >/dev/null; then
  echo "python3 is not installed: the table of invisible code points is not checked" >&2
  exit 77
fi
for data in DerivedCoreProperties.txt PropList.txt UnicodeData.txt; do
  if [ ! -f "$unicode_dir/$data" ]; then
    echo "$unicode_dir/$data is missing (package unicode-data):" \
         "the table of invisible code points is not checked" >&2
    exit 77
  fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$source_dir/dos/make_invisible_table.py" "$unicode_dir" "$work/invisible_code_points.inc"
if ! diff -u "$source_dir/dos/invisible_code_points.inc" "$work/invisible_code_points.inc"; then
  echo "dos/invisible_code_points.inc differs from what the Unicode data in $unicode_dir gives;" \
       "run python3 dos/make_invisible_table.py and commit the result" >&2
  exit 1
fi
echo "dos/invisible_code_points.inc matches $unicode_dir"
