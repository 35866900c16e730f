#!/usr/bin/env bash
# The built program on a real terminal: a tmux pane of 80 x 25.
#   terminal_tmux_test.sh PROGRAM EXAMPLES_DIR
# 1. a whole run: the pane shows the same rows as the plain transcript, the
#    title in yellow, the boxes in light cyan, the cursor visible after the end;
# 2. Ctrl+C during the walk: no footer, no finish box, status 0, cursor visible;
# 3. the not-set-up run: banner, bell, blinking message, about 3.45 s.
set -euo pipefail
program=$1
examples=$2
# Without tmux (or python3, which builds a test tree) the test is skipped: 77.
source "$(dirname "$0")/tmux_test_lib.sh"
tmux_test_setup kembrix-test "terminal test"

# Runs the program in a fresh 80 x 25 pane and waits until it has exited.
# Its standard error (the example warns about a long area name) goes to a
# file: the pane holds the screen alone.
# The pane stays open afterwards, showing what the program left.
start_in_pane() {  # directory, argument[, columns, rows]
  local columns=${3:-80} rows=${4:-25}
  rm -f "$work/status"
  next_server  # a fresh server for every run
  tmux -L "$socket" -f /dev/null new-session -d -x "$columns" -y "$rows" -s run \
    "cd '$1' && '$program' $2 2>>'$work/stderr'; echo \$? > '$work/status'; tmux wait-for -S finished; sleep 600"
  tmux -L "$socket" set-option -g monitor-bell on >/dev/null
}

# --- 1. a whole run
cp -r "$examples" "$work/bbs1"
start_in_pane "$work/bbs1" 20
wait_until_finished
[ "$(cat "$work/status")" = 0 ] || fail "exit status $(cat "$work/status")"
expected=$(cd "$work/bbs1" && "$program" 20 2>/dev/null | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}')
actual=$(pane_text)
if [ "$actual" != "$expected" ]; then
  fail "the pane differs from the transcript"
  diff <(echo "$expected") <(echo "$actual") >&2 || true
fi
colours=$(pane_colours)
grep -qF $'\e[93mKembrix - The Orbisk' <<<"$colours" || fail "the title is not yellow"
grep -qF $'\e[96m\e[40m╔' <<<"$colours" || fail "the box is not light cyan"
[ "$(pane_value '#{cursor_flag}')" = 1 ] || fail "the cursor is hidden after the end"
[ "$(pane_value '#{cursor_y}')" = 11 ] || fail "the cursor is not on row 12"

# --- 2. Ctrl+C during the walk
mkdir -p "$work/bbs2"
cp -r "$examples/." "$work/bbs2"
area_records_python "$work/bbs2" <<'PY'
import os, sys
from area_record import record
top = sys.argv[1]
os.makedirs(f"{top}/drive_c/BBS/Files/Slow", exist_ok=True)
with open(f"{top}/drive_c/BBS/Files/Slow/files.bbs", "wb") as f:
    f.truncate(3 * 1024 ** 3)  # a long listing: read while the key is pressed
with open(f"{top}/drive_c/BBS/Mwork/FAREA.DAT", "wb") as f:
    f.write(record(0, "Before", "C:\\BBS\\FILES\\GAMES", "C:\\BBS\\FILES\\GAMES\\FILES.BBS"))
    f.write(record(0, "Slow", "C:\\BBS\\FILES\\SLOW", "C:\\BBS\\FILES\\SLOW\\FILES.BBS"))
    f.write(record(0, "After", "C:\\BBS\\FILES\\GAMES", "C:\\BBS\\FILES\\GAMES\\FILES.BBS"))
PY
printf "yesterday's list" >"$work/bbs2/drive_c/BBS/Display/dirs0.bbs"
start_in_pane "$work/bbs2" 0
for _ in $(seq 200); do
  pane_text | grep -q 'Processing File Area    2' && break
  sleep 0.05
done
tmux -L "$socket" send-keys -t run C-c
wait_until_finished
[ "$(cat "$work/status")" = 0 ] || fail "break: exit status $(cat "$work/status")"
display="$work/bbs2/drive_c/BBS/Display/dirs0.bbs"
[ "$(cat "$display")" = "yesterday's list" ] || fail "break: yesterday's list was not kept"
ls -A "$work/bbs2/drive_c/BBS/Display" | grep -q kembrix-new && fail "break: the new list stayed behind"
pane_text | grep -q 'Freeware for sysops' && fail "break: the finish box was drawn"
pane_text | grep -q 'Error' && fail "break: an error was reported"
pane_text | grep -qF '^C' && fail "break: ^C is on the screen"
[ "$(pane_value '#{cursor_flag}')" = 1 ] || fail "break: the cursor is hidden after the end"

# --- 3. not set up: banner, bell, blinking message, about 3.45 s
mkdir -p "$work/bbs3"
started=$(date +%s.%N)
start_in_pane "$work/bbs3" 5
wait_until_finished
took=$(awk "BEGIN { print $(date +%s.%N) - $started }")
[ "$(cat "$work/status")" = 0 ] || fail "not set up: exit status"
[ -z "$(ls -A "$work/bbs3")" ] || fail "not set up: something was created"
pane_text | grep -q 'ProPlease set up the program!' || fail "not set up: no message"
pane_colours | grep -q $'\e\\[5m.*Please set up\|;5m.*Please set up\|5;97m\|97;5m' ||
  fail "not set up: the message does not blink"
[ "$(pane_value '#{window_bell_flag}')" = 1 ] || fail "not set up: no bell"
awk "BEGIN { exit !($took >= 3.3 && $took < 5.0) }" || fail "not set up: took $took s"

# --- 4. terminals larger and smaller than 80 x 25
start_in_pane "$work/bbs1" 20 100 40
wait_until_finished
[ "$(cat "$work/status")" = 0 ] || fail "100 x 40: exit status"
[ "$(pane_text)" = "$expected" ] || fail "100 x 40: the screen is not the same 25 rows"
[ "$(pane_value '#{cursor_flag}')" = 1 ] || fail "100 x 40: the cursor is hidden after the end"
start_in_pane "$work/bbs1" 20 60 20
wait_until_finished
[ "$(cat "$work/status")" = 0 ] || fail "60 x 20: exit status"
[ "$(pane_value '#{cursor_flag}')" = 1 ] || fail "60 x 20: the cursor is hidden after the end"

if [ "$failures" -ne 0 ]; then
  echo "$failures terminal check(s) failed" >&2
  exit 1
fi
echo "terminal checks passed"
