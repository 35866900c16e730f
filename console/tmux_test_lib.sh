# What the tmux tests share; sourced, not run.
#   tmux_test_setup NAME WHAT   skips the test (exit 77) without tmux or
#                               python3; makes $work, a temporary directory of
#                               this test alone, a tmux socket name NAME-PID-0
#                               in $socket, and a trap that ends the server and
#                               removes $work; WHAT names the test in the skip
#                               message
#   next_server                 ends the current tmux server and names a fresh
#                               socket, NAME-PID-N, in $socket
#   fail TEXT...                counts a failed check in $failures
#   pane_text, pane_colours, pane_value FORMAT
#                               the pane "run": its text without trailing
#                               blanks and blank rows, with colours, a value
#   wait_until_finished         waits (60 s at most) for the pane's command
#                               to signal "finished"
#   area_records_python         runs python3 on a script given on standard
#                               input, with `area_record` (the database's
#                               record layout) importable

tmux_test_lib_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

tmux_test_setup() {
  local tool
  for tool in tmux python3; do
    if ! command -v "$tool" >/dev/null; then
      echo "$tool is not installed: the $2 is skipped" >&2
      exit 77
    fi
  done
  work=$(mktemp -d)
  socket_prefix="$1-$$"
  socket="$socket_prefix-0"
  runs=0
  failures=0
  trap tmux_test_cleanup EXIT
}

tmux_test_cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}

next_server() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  runs=$((runs + 1))
  socket="$socket_prefix-$runs"
}

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

pane_text() { tmux -L "$socket" capture-pane -p -t run | sed 's/ *$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }
pane_colours() { tmux -L "$socket" capture-pane -p -e -t run; }
pane_value() { tmux -L "$socket" display-message -p -t run "$1"; }
wait_until_finished() { timeout 60 tmux -L "$socket" wait-for finished; }

area_records_python() { # arguments of the script
  PYTHONPATH="$tmux_test_lib_dir/../testing" PYTHONDONTWRITEBYTECODE=1 python3 - "$@"
}
