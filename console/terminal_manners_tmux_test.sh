#!/usr/bin/env bash
# The built program as a job of an interactive shell in tmux panes, each
# check against the screen model (the plain transcript of the same run).
# One manner per run of the script, so that each is a test of its own:
#   terminal_manners_tmux_test.sh PROGRAM EXAMPLES_DIR MANNER
# MANNER names one of the manner_* functions below; CMake adds a test for
# each of them.
#   background_breaks   a background job killed by SIGTERM, SIGHUP and
#                       SIGINT: it ends ("Done", status 0), `jobs` is empty,
#                       the cursor is visible, `stty -g` as before;
#   stop_and_continue   Ctrl+Z and `fg`: cursor visible while stopped, the
#                       screen redrawn after, then Ctrl+C mid-walk leaves no "^C";
#   typed_during_walk,  keys typed during a run are not on the screen and
#   typed_during_pause  reach the shell after;
#   break_in_pause      Ctrl+C in the not-set-up pause: no "^C", row 5
#                       column 53 still "9";
#   small_panes         panes of 60 x 20 and 80 x 24 show the clipped model; a
#                       resize redraws;
#   prompt_rows         the prompt's row after the normal, not-set-up and error
#                       endings;
#   no_colour           NO_COLOR=1: no colour or blink in the pane, the same glyphs.
# Every wait polls with a time limit; nothing relies on a fixed sleep.
set -uo pipefail
program=$1
examples=$2
manner=${3:-}
source "$(dirname "$0")/tmux_test_lib.sh"

tm() { tmux -L "$socket" "$@"; }
trim() { sed 's/ *$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }
# The first ROWS rows of a text, each cut to COLUMNS characters.
clip() { # columns rows
  python3 -c 'import sys
c, r = int(sys.argv[1]), int(sys.argv[2])
rows = sys.stdin.read().split("\n")[:r]
print("\n".join(x[:c].rstrip() for x in rows).rstrip("\n"))' "$1" "$2"
}
# Polls COMMAND every 0.05 s for up to SECONDS; false when it never held.
poll() { # seconds command...
  local tries
  tries=$(awk "BEGIN { print int($1 * 20) }")
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
pane_has() { pane_text | grep -qE -- "$1"; }
cursor_shown() { [ "$(pane_value '#{cursor_flag}')" = 1 ]; }
alive() { kill -0 "$1" 2>/dev/null && ! grep -q '^[^ ]* ([^)]*) Z' "/proc/$1/stat" 2>/dev/null; }
stopped() { grep -q '^[^ ]* ([^)]*) T' "/proc/$1/stat" 2>/dev/null; }
gone() { ! alive "$1"; }
exists() { [ -s "$1" ]; }
present() { [ -e "$1" ]; }

# An interactive shell with job control in a fresh pane.
start_shell() { # directory[, columns, rows]
  next_server
  tm -f /dev/null new-session -d -x "${2:-80}" -y "${3:-25}" -s run \
    "cd '$1' && exec env -u PROMPT_COMMAND PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile -i"
  poll 10 pane_has '^\$' || fail "the shell did not start"
}
type_line() {
  tm send-keys -t run -l "$1"
  tm send-keys -t run Enter
}
# The program's process, a child of the pane's shell.
program_pid() {
  local shell
  shell=$(pane_value '#{pane_pid}')
  cat "/proc/$shell/task/$shell/children" 2>/dev/null | awk '{ print $1 }'
}

# Runs a command line straight in a fresh pane (no interactive shell); the
# pane shows "PROMPT>" where a shell's prompt would start.
start_in_pane() { # directory, command line[, columns, rows]
  next_server
  rm -f "$work/status"
  tm -f /dev/null new-session -d -x "${3:-80}" -y "${4:-25}" -s run \
    "cd '$1' && $2; echo \$? > '$work/status'; printf 'PROMPT>'; tmux wait-for -S finished; sleep 600"
  tm set-option -g monitor-bell on >/dev/null
}

# --- trees: the example BBS, one without its display directory (error 76),
# an empty directory (not set up) and a slow one: area 1, then areas that each
# read a sparse listing (some at level 1, 1 GiB each, then 200 at level 5,
# 16 GiB each, for runs that a signal ends), then one more.
make_trees() {
  cp -r "$examples" "$work/bbs"
  mkdir -p "$work/broken" "$work/unset" "$work/slow"
  cp -r "$examples/." "$work/broken"
  rm -r "$work/broken/drive_c/BBS/Display"
  cp -r "$examples/." "$work/slow"
  make_slow_tree 4
  full=$(cd "$work/bbs" && "$program" 20 2>/dev/null | trim)
  box=$(head -3 <<<"$full")
}
make_slow_tree() { # areas at level 1
  area_records_python "$work/slow" "$1" <<'PY'
import os, sys
from area_record import record
top, count = sys.argv[1], int(sys.argv[2])
os.makedirs(f"{top}/drive_c/BBS/Files/Slow", exist_ok=True)
with open(f"{top}/drive_c/BBS/Files/Slow/files.bbs", "wb") as f:
    f.truncate(4 * 1024 ** 3)
# The areas that a signal ends read far more, so that no number of cores
# ends their run first.
with open(f"{top}/drive_c/BBS/Files/Slow/huge.bbs", "wb") as f:
    f.truncate(16 * 1024 ** 3)
slow = ("C:\\BBS\\FILES\\SLOW", "C:\\BBS\\FILES\\SLOW\\FILES.BBS")
huge = ("C:\\BBS\\FILES\\SLOW", "C:\\BBS\\FILES\\SLOW\\HUGE.BBS")
games = ("C:\\BBS\\FILES\\GAMES", "C:\\BBS\\FILES\\GAMES\\FILES.BBS")
with open(f"{top}/drive_c/BBS/Mwork/FAREA.DAT", "wb") as f:
    f.write(record(0, "Before", *games))
    for _ in range(count):
        f.write(record(1, "Slow", *slow))
    for _ in range(200):
        f.write(record(5, "Slow", *huge))
    f.write(record(0, "After", *games))
PY
}
# The model while the walk is on: the banner and an area number.
walk_model_matches() { # level[, columns, rows]
  local columns=${2:-80} rows=${3:-25} text
  text=$(pane_text)
  [ "$(head -5 <<<"$text")" = "$(printf '%s\n\n%23sProcessing Security Level %s' "$box" '' "$1" |
    clip "$columns" "$rows")" ] &&
    sed -n 6p <<<"$text" | grep -qE '^ {26}Processing File Area +[0-9]+$' &&
    [ "$(wc -l <<<"$text")" = 6 ]
}
walking() { pane_has 'Processing File Area +([2-9]|[1-9][0-9]+)$'; }

# --- a background job killed by each break signal
manner_background_breaks() {
  for signal in TERM HUP INT; do
    # On a loaded machine a shell can be slow to take the line: the start is
    # tried again (what is checked is how the started run ends).
    for attempt in 1 2 3; do
      rm -f "$work/pid" "$work/stty0" "$work/stty1" "$work/jobs"
      start_shell "$work/slow"
      type_line "stty -g > '$work/stty0'; '$program' 5 & echo \$! > '$work/pid'"
      poll 10 exists "$work/pid" && poll 20 walking && break
      [ -s "$work/pid" ] && kill -KILL "$(cat "$work/pid")" 2>/dev/null
      [ "$attempt" = 3 ] && fail "background $signal: the run did not start: $(pane_text | tail -4)"
    done
    pid=$(cat "$work/pid")
    kill -s "$signal" "$pid"
    poll 20 gone "$pid" || fail "background $signal: still there (stopped: $(stopped "$pid" && echo yes))"
    type_line ""
    poll 10 pane_has 'Done|Exit|Terminated|Hangup|Interrupt|Stopped' || fail "background $signal: no job report"
    pane_has 'Done' || fail "background $signal: $(pane_text | grep -E 'Exit|Terminated|Hangup|Interrupt|Stopped')"
    type_line "jobs > '$work/jobs'; stty -g > '$work/stty1'"
    poll 10 exists "$work/stty1" || fail "background $signal: the shell took no command"
    [ ! -s "$work/jobs" ] || fail "background $signal: jobs: $(cat "$work/jobs")"
    cmp -s "$work/stty0" "$work/stty1" || fail "background $signal: terminal modes changed"
    [ "$(pane_value '#{cursor_flag}')" = 1 ] || fail "background $signal: the cursor is hidden"
    kill -KILL "$pid" 2>/dev/null
  done
}

# --- Ctrl+Z, then fg; then Ctrl+C mid-walk
manner_stop_and_continue() {
  rm -f "$work/stty0" "$work/stty1" "$work/stty2"
  start_shell "$work/slow"
  type_line "stty -g > '$work/stty0'; '$program' 5"
  poll 20 walking || fail "stop: the run did not start"
  pid=$(program_pid)
  [ "$(pane_value '#{cursor_flag}')" = 0 ] || fail "stop: the cursor is visible while running"
  stty -a -F "$(pane_value '#{pane_tty}')" | grep -qw -- '-echo' || fail "stop: echo is on while running"
  stty -a -F "$(pane_value '#{pane_tty}')" | grep -qw -- 'icanon' || fail "stop: line mode is off"
  tm send-keys -t run C-z
  poll 10 stopped "$pid" || fail "stop: Ctrl+Z did not stop the run"
  poll 10 pane_has 'Stopped' || fail "stop: the shell did not report the stop"
  # The shell reports the stop of the program's first process, which stops
  # only once the run, its child, has shown the cursor again and stopped:
  # by the report both have happened.
  run=$(cat "/proc/$pid/task/$pid/children" 2>/dev/null | awk '{ print $1 }')
  [ -z "$run" ] || stopped "$run" || fail "stop: the shell reported the stop before the run stopped"
  cursor_shown || fail "stop: the cursor is hidden when the shell reports the stop"
  type_line "stty -g > '$work/stty1'"
  poll 10 exists "$work/stty1" || fail "stop: the shell took no command"
  cmp -s "$work/stty0" "$work/stty1" || fail "stop: terminal modes differ while stopped"
  type_line "fg"
  poll 10 walk_model_matches 5 || {
    fail "fg: the screen is not the model"
    pane_text >&2
  }
  [ "$(pane_value '#{cursor_flag}')" = 0 ] || fail "fg: the cursor is visible again"
  tm send-keys -t run C-c
  poll 20 gone "$pid" || fail "Ctrl+C after fg: the run did not end"
  pane_text | grep -qF '^C' && fail "Ctrl+C mid-walk: ^C is on the screen"
  type_line "stty -g > '$work/stty2'"
  poll 10 exists "$work/stty2" || fail "Ctrl+C after fg: the shell took no command"
  cmp -s "$work/stty0" "$work/stty2" || fail "Ctrl+C after fg: terminal modes changed"
}

# --- keys typed during a run (the walk, the not-set-up pause) wait for the
# shell, unseen
typed_case() { # label, directory, argument, what shows the run is on[, what ends it]
  rm -f "$work/typed"
  start_shell "$2"
  type_line "'$program' $3 2>/dev/null"
  poll 20 "$4" || fail "typed, $1: the run did not start"
  pid=$(program_pid)
  type_line "touch '$work/typed'"
  # The pane first: keys echoed by the shell after the run show only once
  # the shell has reaped it, so a run still alive then had them on screen.
  typed_on_screen() { pane_has 'touch' && alive "$pid"; }
  poll 0.5 typed_on_screen && fail "typed, $1: the keys are on the screen during the run"
  # A run that ended before the look proves nothing.
  alive "$pid" || return 2
  [ -z "${5:-}" ] || "$5"
  poll 60 present "$work/typed" || fail "typed, $1: the keys did not reach the shell"
}
setting_up() { pane_has 'Please set up'; }
manner_typed_during_walk() {
  # 2.5 TiB of listings (640 areas keep the area numbers in three digits),
  # so the run is still on when the screen is looked at, whatever the
  # machine's speed or load; emptying the listing then lets it end by itself
  # (a signal would discard the typed keys).
  make_slow_tree 640
  end_walk() { : >"$work/slow/drive_c/BBS/Files/Slow/files.bbs"; }
  typed_case "walk" "$work/slow" 1 walking end_walk ||
    fail "typed, walk: the run ended before the screen could be looked at"
  [ -z "$(pane_text | sed -n 7p)" ] && pane_text | sed -n 6p | grep -qE '^ {26}Processing File Area +[0-9]+$' || {
    fail "typed, walk: the keys landed after the area number"
    pane_text >&2
  }
}
manner_typed_during_pause() {
  # The pause lasts its fixed ticks; a loaded machine can spend them before
  # the look, so such a run is tried again.
  for attempt in 1 2 3; do
    typed_case "pause" "$work/unset" 9999 setting_up && break
    [ "$attempt" = 3 ] && fail "typed, pause: every run ended before the screen could be looked at"
  done
  [ "$(pane_text | sed -n 5p)" = "$(printf '%23sProPlease set up the program!9' '')" ] ||
    fail "typed, pause: the keys landed on row 5"
}

# --- Ctrl+C in the not-set-up pause
manner_break_in_pause() {
  start_in_pane "$work/unset" "'$program' 9999"
  poll 10 pane_has 'Please set up' || fail "pause: no message"
  tm send-keys -t run C-c
  wait_until_finished
  [ "$(cat "$work/status")" = 0 ] || fail "pause: exit status $(cat "$work/status")"
  [ "$(pane_text | sed -n 5p)" = "$(printf '%23sProPlease set up the program!9' '')" ] ||
    fail "pause: row 5 is '$(pane_text | sed -n 5p)'"
  pane_text | grep -qF '^C' && fail "pause: ^C is on the screen"
}

# --- small panes show the clipped model; a resize redraws
manner_small_panes() {
  for size in "60 20" "80 24"; do
    read -r columns rows <<<"$size"
    start_in_pane "$work/bbs" "'$program' 20 2>/dev/null" "$columns" "$rows"
    wait_until_finished
    expected=$(clip "$columns" "$rows" <<<"$full"$'\n\n''PROMPT>')
    if [ "$(pane_text)" != "$expected" ]; then
      fail "$columns x $rows: the pane is not the clipped model"
      diff <(echo "$expected") <(pane_text) >&2
    fi
  done
  start_in_pane "$work/slow" "'$program' 5" 60 20
  poll 20 walking || fail "resize: the run did not start"
  poll 5 walk_model_matches 5 60 20 || fail "resize: 60 x 20 is not the clipped model"
  tm resize-window -t run -x 80 -y 25
  poll 10 walk_model_matches 5 || {
    fail "resize: not redrawn at 80 x 25"
    pane_text >&2
  }
  tm send-keys -t run C-c
  wait_until_finished
}

# --- where the prompt starts after each ending
prompt_case() { # label, directory, argument, prompt row
  # Standard error is looked at elsewhere; here the screen's own ending counts.
  start_in_pane "$2" "'$program' $3 2>/dev/null"
  wait_until_finished
  local transcript expected
  transcript=$(cd "$2" && "$program" "$3" 2>/dev/null | trim)
  expected=$(printf '%s\n' "$transcript" | python3 -c 'import sys
rows = sys.stdin.read().rstrip("\n").split("\n")
row = int(sys.argv[1])
rows += [""] * (row - len(rows))
rows[row - 1] = "PROMPT>"
print("\n".join(rows))' "$4")
  if [ "$(pane_text)" != "$expected" ]; then
    fail "prompt after $1: not on row $4"
    diff <(echo "$expected") <(pane_text) >&2
  fi
}
manner_prompt_rows() {
  prompt_case "the normal end" "$work/bbs" 20 12
  prompt_case "not set up" "$work/unset" 9999 7
  prompt_case "an error" "$work/broken" 20 8
}

# --- NO_COLOR
manner_no_colour() {
  start_in_pane "$work/bbs" "NO_COLOR=1 '$program' 20 2>/dev/null"
  wait_until_finished
  [ "$(pane_text)" = "$(printf '%s\n\nPROMPT>' "$full")" ] || fail "NO_COLOR: other glyphs or places"
  pane_colours | sed 's/\x1b\[0m//g' | grep -q $'\e\\[' && fail "NO_COLOR: colour in the pane"
  start_in_pane "$work/unset" "NO_COLOR=1 '$program' 9999"
  wait_until_finished
  pane_text | grep -q 'Please set up' || fail "NO_COLOR: no message"
  pane_colours | sed 's/\x1b\[0m//g' | grep -q $'\e\\[' && fail "NO_COLOR: blink or colour in the pane"
}

if ! declare -F "manner_$manner" >/dev/null; then
  echo "usage: $0 PROGRAM EXAMPLES_DIR MANNER, MANNER one of:" \
    $(declare -F | awk '$3 ~ /^manner_/ { sub(/^manner_/, "", $3); print $3 }') >&2
  exit 2
fi
tmux_test_setup "kembrix-$manner" "terminal manner test $manner"
make_trees
"manner_$manner"

if [ "$failures" -ne 0 ]; then
  echo "$manner: $failures terminal manner check(s) failed" >&2
  exit 1
fi
echo "$manner: terminal manner checks passed"
