#!/usr/bin/env bash
# The nightly lines of an install, run as a sysop copies them: the crontab
# lines of kembrix.crontab (the per-level one too) and the ExecStart= of
# kembrix.service and kembrix@.service (instance 20), each in a copy of the
# installed example BBS standing in for /srv/bbs. Each must start the
# installed program, exit 0, write its display file and say on standard error
# only what the example is known to say (one area name wider than its
# column).
#   run_nightly_lines.sh STAGING DOCDIR [LAUNCHER...]
# STAGING is where the install was staged (DESTDIR, or an unpacked .deb):
# every absolute path the files name is looked for below it. DOCDIR is the
# documentation directory as installed (/usr/share/doc/kembrix). LAUNCHER is
# what starts a program of the target (a cross build's emulator), if any.
set -euo pipefail
staging=$1
docdir=$2
shift 2
launcher=""
[ $# -eq 0 ] || launcher="$(printf '%q ' "$@")"
examples=$staging$docdir/examples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

[ -f "$examples/bbs/KEMBRIX.CFG" ] || { fail "$docdir/examples/bbs/KEMBRIX.CFG is not installed"; exit 1; }

# Runs one nightly command, as written in an installed file, in a fresh copy
# of the example BBS; `lists` are the display files it must write.
run_line() {
  local what=$1 command=$2
  shift 2
  local before=$failed program
  failed=0
  program=$(grep -oE '/[^ ;&|]*/kembrix( |$)' <<<"$command" | head -1 | tr -d ' ')
  if [ -z "$program" ] || [ ! -x "$staging$program" ]; then
    fail "$what starts ${program:-no kembrix}, which the install lacks: $command"
    failed=1
    return
  fi
  rm -rf "$work/bbs"
  cp -R "$examples/bbs" "$work/bbs"
  chmod -R u+w "$work/bbs"
  local run=${command//"cd /srv/bbs"/"cd $(printf '%q' "$work/bbs")"}
  run=${run//"$program"/"$launcher$(printf '%q' "$staging$program")"}
  local status=0
  (cd "$work/bbs" && sh -c "$run") >/dev/null 2>"$work/stderr" || status=$?
  [ "$status" -eq 0 ] || fail "$what exited $status: $command"
  local list
  for list in "$@"; do
    [ -s "$work/bbs/drive_c/BBS/Display/$list" ] || fail "$what did not write $list: $command"
  done
  if grep -v 'the name is 40 characters, wider than its column of 35' "$work/stderr" >&2; then
    fail "$what said more on standard error than the example's one warning: $command"
  fi
  [ -s "$work/stderr" ] || fail "$what did not warn about the example's wide area name"
  [ "$failed" -ne 0 ] || echo "ok: $what: $command"
  [ "$before" -eq 0 ] || failed=1
}

crontab=$examples/kembrix.crontab
[ -f "$crontab" ] || { fail "kembrix.crontab is not installed"; exit 1; }
line=$(grep -E '^[0-9]' "$crontab" | head -1)
run_line "the crontab line" "$(cut -d' ' -f6- <<<"$line")" dirsALL.bbs
line=$(grep -E '^# *[0-9]+ [0-9]+ .*for l in' "$crontab" | head -1 | sed -E 's/^# *//')
[ -n "$line" ] || fail "kembrix.crontab has no per-level line"
[ -z "$line" ] || run_line "the per-level crontab line" "$(cut -d' ' -f6- <<<"$line")" \
  dirs10.bbs dirs20.bbs dirsALL.bbs

# A unit's ExecStart= run in its WorkingDirectory=, the instance given.
unit_line() {
  local unit=$examples/$1 instance=$2
  local directory start
  directory=$(sed -n 's/^WorkingDirectory=//p' "$unit")
  start=$(sed -n 's/^ExecStart=//p' "$unit")
  echo "cd $directory && ${start//%i/$instance}"
}
run_line kembrix.service "$(unit_line kembrix.service "")" dirsALL.bbs
run_line kembrix@20.service "$(unit_line kembrix@.service 20)" dirs20.bbs
exit $failed
