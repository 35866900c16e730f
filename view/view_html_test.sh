#!/usr/bin/env bash
# kembrix-view's web page in a real browser and a validator:
#   view_html_test.sh VIEWER KEMBRIX EXAMPLES_DIR
# 1. the example's one-page list: `tidy -errors` finds nothing, and a
#    headless Chromium screenshot of the page, read back cell by cell, shows
#    the colours (background and ink) of an independent renderer's picture
#    of the same list (`ansilove -t pcb`), in every one of its cells;
# 2. a list of three pages: valid, every screen in the page as Chromium
#    parses it, each with its areas, and three grids in its screenshot;
# 3. a hand-made file with every colour, blink and malformed code: valid,
#    and the cells' colours in the screenshot those the codes name.
# Exit 77 (skipped) without chromium, tidy, ansilove or python3.
set -euo pipefail
for tool in chromium tidy ansilove python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed: the viewer's web page test is skipped" >&2
    exit 77
  fi
done
viewer=$(realpath "$1")
kembrix=$(realpath "$2")
examples=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

browser() { # chromium arguments...
  local sandbox=()
  # The sandbox needs user namespaces that root is refused.
  [ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
  chromium --headless "${sandbox[@]}" --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$(mktemp -d "$work/profile.XXXXXX")" --hide-scrollbars \
    --force-device-scale-factor=1 "$@" 2>>"$work/chromium.log"
}

screenshot() { # page png width height
  browser --window-size="$3,$4" --screenshot="$2" "file://$1" >/dev/null
  [ -s "$2" ] || { cat "$work/chromium.log" >&2; fail "no screenshot of $1"; }
}

valid() { # page
  tidy -errors -quiet "$1" >"$work/tidy.log" 2>&1 || { cat "$work/tidy.log" >&2; fail "tidy: $1"; }
  [ ! -s "$work/tidy.log" ] || { cat "$work/tidy.log" >&2; fail "tidy said something: $1"; }
}

# --- 1. the example's list, beside the independent renderer's picture
cp -r "$examples/." "$work/bbs"
(cd "$work/bbs" && "$kembrix" 20 >/dev/null 2>&1)
list=$work/bbs/drive_c/BBS/Display/dirs20.bbs
# The other renderer prints the board-name macro as the word BOARDNAME: the
# same word given as the name makes the two pictures comparable cell by cell.
"$viewer" --html --board-name BOARDNAME "$list" >"$work/one.html"
valid "$work/one.html"
grep -qF "<title>BOARDNAME: dirs20.bbs</title>" "$work/one.html" || fail "no board name in the title"
screenshot "$work/one.html" "$work/one.png" 900 600
ansilove -t pcb "$list" -o "$work/ansilove.png" >/dev/null
PYTHONPATH="$here" PYTHONDONTWRITEBYTECODE=1 python3 - "$work/one.png" "$work/ansilove.png" <<'PY' ||
import sys
from cell_pictures import cell_colours, read_png, region
_, _, page = read_png(sys.argv[1])
width, height, other = read_png(sys.argv[2])
rows = height // 16
left, top, right, bottom = region(page, (0x20, 0x20, 0x20))
ours = cell_colours(page, left, top, (right - left) / 80, 19, 80, rows)
theirs = cell_colours(other, 0, 0, width / 80, 16, 80, rows)
if (bottom - top) != rows * 19:
    sys.exit(f"the page's screen has {(bottom - top) / 19} rows, the picture {rows}")
# Which of a cell's two colours covers more of it depends on the font, so a
# cell is the set of the colours it shows.
wrong = [(r + 1, c + 1, ours[r][c], theirs[r][c]) for r in range(rows) for c in range(80)
         if set(ours[r][c]) != set(theirs[r][c])]
for row, column, mine, other_cell in wrong[:20]:
    print(f"row {row} column {column}: page {mine}, picture {other_cell}", file=sys.stderr)
print(f"{rows * 80 - len(wrong)} of {rows * 80} cells agree", file=sys.stderr)
sys.exit(1 if wrong else 0)
PY
  fail "the page's cells differ from the independent picture"

# --- 2. three pages: every screen present
mkdir -p "$work/pages/drive_c/BBS/Mwork" "$work/pages/drive_c/BBS/Display"
printf 'C:\\BBS\r\nTest Sysop\r\nC: drive_c\r\n' >"$work/pages/KEMBRIX.CFG"
PYTHONPATH="$here/../testing" PYTHONDONTWRITEBYTECODE=1 python3 - "$work/pages" <<'PY'
import os, sys
from area_record import record
top = sys.argv[1]
with open(f"{top}/drive_c/BBS/Mwork/FAREA.DAT", "wb") as database:
    for number in range(1, 31):
        folder = f"{top}/drive_c/BBS/A{number}"
        os.makedirs(folder)
        open(f"{folder}/FILES.BBS", "wb").write(b"F.ZIP   a file\r\n")
        open(f"{folder}/F.ZIP", "wb").write(b"x" * number)
        database.write(record(10, f"Area number {number}", f"C:\\BBS\\A{number}",
                              f"C:\\BBS\\A{number}\\FILES.BBS"))
PY
(cd "$work/pages" && "$kembrix" 20 >/dev/null 2>&1)
"$viewer" --html "$work/pages/drive_c/BBS/Display/dirs20.bbs" >"$work/pages.html" 2>/dev/null
valid "$work/pages.html"
browser --dump-dom "file://$work/pages.html" >"$work/pages.dom"
[ "$(grep -c '<pre class="s">' "$work/pages.dom")" = 3 ] || fail "pages: not three screens"
for number in $(seq 30); do
  grep -qF "Area number $number " "$work/pages.dom" || fail "pages: area $number is missing"
done
screenshot "$work/pages.html" "$work/pages.png" 900 1400
PYTHONPATH="$here" PYTHONDONTWRITEBYTECODE=1 python3 - "$work/pages.png" <<'PY' ||
import sys
from cell_pictures import read_png
_, height, rows = read_png(sys.argv[1])
column = [rows[y][20] for y in range(height)]  # inside the grids, left of any glyph
grids, inside = 0, False
for pixel in column:
    if pixel == (0, 0, 0) and not inside:
        grids += 1
    inside = pixel != (0x20, 0x20, 0x20)
sys.exit(0 if grids == 3 else f"pages: {grids} grids in the screenshot, not 3")
PY
  fail "pages: the screenshot does not show three screens"

# --- 3. every colour, blink and malformed code
python3 - "$work/colours.bbs" <<'PY'
import sys
rows = ["".join(f"@X{b:X}{f:X}\xdb" for f in range(16)) for b in range(8)]
rows += ["".join(f"@X{b:X}{f:X}x" for f in range(16)) for b in range(8, 16)]
rows.append("@X07@X0G @USER@ @X\x00 <&> @BOARDNAME@ @X")
open(sys.argv[1], "wb").write("\r\n".join(rows).encode("latin-1"))
PY
"$viewer" --html "$work/colours.bbs" >"$work/colours.html" 2>/dev/null
valid "$work/colours.html"
grep -qF '@X0G @USER@ @X  &lt;&amp;&gt; <mark title="no board name given">@BOARDNAME@</mark> @X' \
  "$work/colours.html" || fail "colours: the malformed codes are not shown as text"
[ "$(grep -c ' k">' "$work/colours.html")" = 8 ] || fail "colours: backgrounds 8-F do not blink"
screenshot "$work/colours.html" "$work/colours.png" 900 600
PYTHONPATH="$here" PYTHONDONTWRITEBYTECODE=1 python3 - "$work/colours.png" <<'PY' ||
import sys
from cell_pictures import cell_colours, read_png, region
_, _, page = read_png(sys.argv[1])
left, top, right, bottom = region(page, (0x20, 0x20, 0x20))
cells = cell_colours(page, left, top, (right - left) / 80, 19, 80, 16)
wrong = 0
for b in range(16):
    for f in range(16):
        # A full block (219) shows its foreground; an x mostly the
        # background, which for 8 to F is b - 8 (the x blinks).
        want = f if b < 8 else b - 8
        got = cells[b][f][0]
        if got != want:
            print(f"@X{b:X}{f:X}: shows colour {got}, not {want}", file=sys.stderr)
            wrong += 1
sys.exit(1 if wrong else 0)
PY
  fail "colours: cells show other colours"

exit $((failures > 0))
