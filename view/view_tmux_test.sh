#!/usr/bin/env bash
# kembrix-view on a real terminal: a tmux pane of 80 x 25.
#   view_tmux_test.sh VIEWER KEMBRIX EXAMPLES_DIR
# 1. a hand-made file with every colour, blink, code page 437 glyphs and
#    malformed codes: each cell's glyph, colour and blink read back;
# 2. a list of three pages that Kembrix writes: "More?" at each page break,
#    Enter goes on to the next page, q stops before the last one;
# 3. a page of long names, two rows each: "More?" on row 25 where the screen
#    fills, then the rest after Enter;
# 4. NO_COLOR: the same glyphs, no colour or blink;
# and the file shown is never changed.
# Every wait polls with a time limit; nothing relies on a fixed sleep.
set -uo pipefail
viewer=$(realpath "$1")
kembrix=$(realpath "$2")
examples=$3
source "$(dirname "$0")/../console/tmux_test_lib.sh"
tmux_test_setup kembrix-view-test "viewer's terminal test"

tm() { tmux -L "$socket" "$@"; }

# Shows a command's output in a fresh 80 x 25 pane; the pane stays open.
start_in_pane() { # command
  rm -f "$work/status"
  next_server
  tm -f /dev/null new-session -d -x 80 -y 25 -s run \
    "$1 2>>'$work/stderr'; echo \$? > '$work/status'; tmux wait-for -S finished; sleep 600"
}

# Waits (20 s at most) until the pane shows TEXT.
wait_for_text() { # text
  local _
  for _ in $(seq 400); do
    pane_text | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  fail "the pane never showed \"$1\""
  pane_text >&2
  return 1
}

# The pane's cells: one line per cell, "row column glyph foreground
# background blink" apart by tabs, from the pane's escape sequences.
pane_cells() {
  pane_colours | python3 -c '
import re, sys
fg, bg, blink = 7, 0, 0  # tmux carries attributes on from row to row
for row, line in enumerate(sys.stdin.read().split("\n")[:25]):
    column = 0
    for part in re.split(r"(\x1b\[[0-9;]*m)", line):
        if part.startswith("\x1b["):
            codes = [int(c) if c else 0 for c in part[2:-1].split(";")]
            for c in codes:
                if c == 0: fg, bg, blink = 7, 0, 0
                elif c == 5: blink = 1
                elif c == 39: fg = 7
                elif c == 49: bg = 0
                elif 30 <= c <= 37: fg = c - 30
                elif 90 <= c <= 97: fg = c - 90 + 8
                elif 40 <= c <= 47: bg = c - 40
            continue
        for ch in part:
            print(row, column, ch, fg, bg, blink, sep="\t")
            column += 1
'
}

# --- 1. every colour, blink, glyphs and malformed codes
python3 - "$work/colours.bbs" <<'PY'
import sys
rows = []
for background in range(16):
    rows.append("".join(f"@X{background:X}{foreground:X}{chr(65 + foreground)}"
                        for foreground in range(16)))
rows.append("@X07\xc9\xcd\xbb\x01\x7f\x1a\xb0\xdb @X0G @USER@ @X")
open(sys.argv[1], "wb").write(("\r\n".join(rows)).encode("latin-1"))
PY
before=$(sha256sum "$work/colours.bbs"; stat -c %Y "$work/colours.bbs")
start_in_pane "'$viewer' '$work/colours.bbs'"
wait_until_finished
[ "$(cat "$work/status")" = 0 ] || fail "colours: exit status $(cat "$work/status")"
pane_cells >"$work/cells"
python3 - "$work/cells" <<'PY' || fail "colours: cells differ"
import sys
terminal = [0, 4, 2, 6, 1, 5, 3, 7]  # the terminal's number for each PC colour
cells = {}
for line in open(sys.argv[1], encoding="utf-8"):
    row, column, glyph, fg, bg, blink = line.rstrip("\n").split("\t")
    cells[int(row), int(column)] = (glyph, int(fg), int(bg), int(blink))
bad = 0
for background in range(16):
    for foreground in range(16):
        want = (chr(65 + foreground),
                terminal[foreground & 7] + (8 if foreground >= 8 else 0),
                terminal[background & 7], 1 if background >= 8 else 0)
        got = cells.get((background, foreground))
        if got != want:
            print(f"@X{background:X}{foreground:X}: want {want}, got {got}", file=sys.stderr)
            bad += 1
text = "".join(cells[16, c][0] for c in range(32) if (16, c) in cells)
if not text.startswith("╔═╗☺⌂→░█ @X0G @USER@ @X"):
    print(f"row 17: {text!r}", file=sys.stderr)
    bad += 1
sys.exit(1 if bad else 0)
PY
after=$(sha256sum "$work/colours.bbs"; stat -c %Y "$work/colours.bbs")
[ "$before" = "$after" ] || fail "colours: the file was changed"

# A BBS in the work directory with the areas given on standard input (one
# name a line), each with one file; Kembrix writes its list for level 20.
make_list() { # directory
  mkdir -p "$1/drive_c/BBS/Mwork" "$1/drive_c/BBS/Display"
  printf 'C:\\BBS\r\nTest Sysop\r\nC: drive_c\r\n' >"$1/KEMBRIX.CFG"
  area_records_python "$1" <<'PY'
import os, sys
from area_record import record
top = sys.argv[1]
with open(f"{top}/drive_c/BBS/Mwork/FAREA.DAT", "wb") as database:
    for number, name in enumerate(open(f"{top}/names").read().splitlines(), 1):
        folder = f"{top}/drive_c/BBS/A{number}"
        os.makedirs(folder)
        open(f"{folder}/FILES.BBS", "wb").write(b"F.ZIP   a file\r\n")
        open(f"{folder}/F.ZIP", "wb").write(b"x" * number)
        database.write(record(10, name, f"C:\\BBS\\A{number}", f"C:\\BBS\\A{number}\\FILES.BBS"))
PY
  (cd "$1" && "$kembrix" 20 >/dev/null 2>&1)
}

# --- 2. three pages: More? at each break, Enter, then q
mkdir -p "$work/pages"
for i in $(seq 30); do echo "Area number $i"; done >"$work/pages/names"
make_list "$work/pages"
list=$work/pages/drive_c/BBS/Display/dirs20.bbs
start_in_pane "'$viewer' --board-name 'Orbisk Central' '$list'"
wait_for_text "More?"
pane_text | grep -qF "Orbisk Central File Areas" || fail "pages: no board name on page 1"
pane_text | grep -qF "Area number 14" || fail "pages: page 1 lacks area 14"
pane_text | grep -qF "Area number 15" && fail "pages: area 15 before the pause"
[ "$(pane_value '#{cursor_y}')" = 20 ] || fail "pages: More? not on row 21"
tm send-keys -t run x  # no answer: still waiting
tm send-keys -t run Enter
wait_for_text "Area number 28"
pane_text | grep -qF "Area number 14" && fail "pages: page 1 not cleared"
pane_text | grep -qF "More?" || fail "pages: no More? after page 2"
tm send-keys -t run q
wait_until_finished
[ "$(cat "$work/status")" = 0 ] || fail "pages: q gave exit status $(cat "$work/status")"
pane_text | grep -qF "Area number 29" && fail "pages: q showed page 3"

# Enter at every pause shows the last page and its footer.
start_in_pane "'$viewer' '$list'"
wait_for_text "More?"
tm send-keys -t run Enter
wait_for_text "Area number 28"
tm send-keys -t run Enter
wait_until_finished
pane_text | grep -qF "Area number 30" || fail "pages: the last page never came"
pane_text | grep -qF "Freeware for sysops" || fail "pages: no footer"

# --- 3. long names: More? where the 25-row screen fills
mkdir -p "$work/long"
for i in $(seq 13); do echo "A long name of forty characters, no. $(printf %03d "$i")"; done \
  >"$work/long/names"
make_list "$work/long"
start_in_pane "'$viewer' --board-name Orbisk '$work/long/drive_c/BBS/Display/dirs20.bbs'"
wait_for_text "More?"
[ "$(pane_value '#{cursor_y}')" = 24 ] || fail "long names: More? not on row 25"
pane_text | grep -qF "no. 010" || fail "long names: the screen did not fill"
pane_text | grep -qF "Freeware" && fail "long names: the footer came before the pause"
tm send-keys -t run Enter
wait_until_finished
pane_text | grep -qF "Freeware for sysops" || fail "long names: no footer after Enter"
pane_text | grep -qF "More?" && fail "long names: the prompt stayed"

# --- 4. NO_COLOR: the same glyphs, no colour or blink
start_in_pane "'$viewer' '$work/colours.bbs'"
wait_until_finished
coloured=$(pane_text)
start_in_pane "NO_COLOR=1 '$viewer' '$work/colours.bbs'"
wait_until_finished
[ "$(pane_text)" = "$coloured" ] || fail "NO_COLOR: other glyphs or places"
pane_colours | sed 's/\x1b\[0m//g' | grep -q $'\e\\[' && fail "NO_COLOR: colour in the pane"

exit $((failures > 0))
