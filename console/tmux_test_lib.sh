# What the tmux tests share; sourced, not run.
#   tmux_test_setup NAME WHAT   skips the test (exit 77) without tmux or
#                               python3; makes $work, a tmux socket name
#                               NAME-PID-0 in $socket, and a trap that ends the
#                               server and removes $work; WHAT names the test
#                               in the skip message
#   fail TEXT...                counts a failed check in $failures

tmux_test_setup() {
  local tool
  for tool in tmux python3; do
    if ! command -v "$tool" >/dev/null; then
      echo "$tool is not installed: the $2 is skipped" >&2
      exit 77
    fi
  done
  work=$(mktemp -d)
  socket="$1-$$-0"
  runs=0
  failures=0
  trap tmux_test_cleanup EXIT
}

tmux_test_cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$work"
}

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
