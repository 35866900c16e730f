#!/usr/bin/env bash
# The example's list as callers see it: the program writes dirs20.bbs for the
# bundled example BBS, an independent renderer of the BBS's @X colour codes
# (ansilove, PCBoard mode) draws it, and the picture is read back cell by
# cell (8 x 16 pixels each):
#   - it is 80 columns wide with one row per line of the file, so no line
#     runs past the edge of a caller's screen;
#   - each row shows the colours the list means, in order: white rules, the
#     yellow board-name line, the headings and each area's number, name,
#     file count and byte total in light green, light cyan, light red and
#     light magenta (an area whose name is wider than its column gets its
#     count and total on the next row), the footer's title and notice;
#   - the file counts and byte totals of the areas end in one column each.
#   check_rendered_list.sh PROGRAM EXAMPLES_DIR
# Exit 77 (skipped) without ansilove or python3.
set -euo pipefail
for tool in ansilove python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is not installed (apt-get install $tool): the rendered list is not checked" >&2
    exit 77
  fi
done
program=$(realpath "$1")
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$examples/." "$work/bbs"
(cd "$work/bbs" && "$program" 20 >/dev/null 2>&1)
list=$work/bbs/drive_c/BBS/Display/dirs20.bbs
[ -f "$list" ] || { echo "the program wrote no $list" >&2; exit 1; }
ansilove -t pcb "$list" -o "$work/dirs20.png" >"$work/ansilove.log" 2>&1 ||
  { cat "$work/ansilove.log" >&2; exit 1; }
python3 - "$work/dirs20.png" "$list" <<'PY'
import struct
import sys
import zlib

WHITE, YELLOW = (255, 255, 255), (255, 255, 85)
GREEN, CYAN, RED, MAGENTA = (85, 255, 85), (85, 255, 255), (255, 85, 85), (255, 85, 255)
NAMES = {WHITE: "white", YELLOW: "yellow", GREEN: "light green", CYAN: "light cyan",
         RED: "light red", MAGENTA: "light magenta"}


def read_png(path):
    """Width, height and rows of RGB pixels of an 8-bit-or-less palette PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, palette = 8, b"", []
    while pos < len(data):
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + size]
        pos += 12 + size
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert colour_type == 3 and interlace == 0 and depth in (1, 2, 4, 8), "unexpected PNG"
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, size, 3)]
        elif kind == b"IDAT":
            idat += body
    raw = zlib.decompress(idat)
    stride = (width * depth + 7) // 8
    rows, previous, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = line[i - 1] if i > 0 else 0
            up = previous[i]
            corner = previous[i - 1] if i > 0 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                guess = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + guess) & 255
        previous = line
        per_byte = 8 // depth
        indices = [(line[x // per_byte] >> (8 - depth * (x % per_byte + 1))) & ((1 << depth) - 1)
                   for x in range(width)]
        rows.append([palette[i] for i in indices])
    return width, height, rows


def colour_runs(pixels, row):
    """The row's cells as runs of one ink colour: (colour, first, last column), 1-based."""
    runs = []
    for column in range(len(pixels[0]) // 8):
        inks = {pixels[y][x] for y in range(row * 16, row * 16 + 16)
                for x in range(column * 8, column * 8 + 8)} - {(0, 0, 0)}
        if not inks:
            continue
        assert len(inks) == 1, f"row {row + 1} column {column + 1}: several colours {inks}"
        ink = inks.pop()
        if runs and runs[-1][0] == ink:
            runs[-1][2] = column + 1
        else:
            runs.append([ink, column + 1, column + 1])
    return runs


def expected_rows(lines):
    """What each row of the file should show, and which rows are single-line areas."""
    expected, areas = [], []
    header = [[WHITE], [YELLOW], [WHITE], [GREEN, CYAN, RED, MAGENTA], [WHITE]]
    footer = [[WHITE], [GREEN], [RED], [WHITE]]
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith(b"@MOREON@@CLS@"):
            expected += header
            i += 5
        elif line.startswith(b" @X0A") and b"@X0C" in line:
            areas.append(len(expected))
            expected.append([GREEN, CYAN, RED, MAGENTA])
            i += 1
        elif line.startswith(b" @X0A"):
            expected += [[GREEN, CYAN], [RED, MAGENTA]]
            i += 2
        elif line.startswith(b"@X0F") and i + 3 < len(lines) and b"@X0A" in lines[i + 1]:
            expected += footer
            i += 4
        else:
            expected.append(None)  # a page break's lines: not checked here
            i += 1
    return expected, areas


png, listing = sys.argv[1], sys.argv[2]
lines = open(listing, "rb").read().split(b"\r\n")
assert lines[-1] == b"", "the list does not end with CR LF"
lines.pop()
width, height, pixels = read_png(png)
problems = []
if width != 80 * 8:
    problems.append(f"the picture is {width // 8} columns wide, not 80")
if height != 16 * len(lines):
    problems.append(f"{height // 16} rows for the {len(lines)} lines of the list: a line runs past "
                    "the 80 columns of a caller's screen")
expected, areas = expected_rows(lines)
runs = [colour_runs(pixels, row) for row in range(min(height // 16, len(expected)))]
for row, (want, got) in enumerate(zip(expected, runs)):
    if want is not None and [ink for ink, _, _ in got] != want:
        problems.append(f"row {row + 1} shows {[NAMES.get(ink, ink) for ink, _, _ in got]}, "
                        f"not {[NAMES[ink] for ink in want]}")
for place, what in ((2, "file counts"), (3, "byte totals")):
    ends = {runs[row][place][2] for row in areas if row < len(runs) and len(runs[row]) == 4}
    if len(ends) != 1:
        problems.append(f"the areas' {what} end in columns {sorted(ends)}, not in one")
for problem in problems:
    print("FAIL:", problem, file=sys.stderr)
if problems:
    sys.exit(1)
print(f"dirs20.bbs as callers see it: {len(lines)} rows of 80 columns, {len(areas)} single-line "
      "areas aligned, every row in its colours")
PY
