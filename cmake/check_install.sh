#!/usr/bin/env bash
# An install under an unusual prefix, staged with DESTDIR, names only itself:
# the manual pages, the crontab line and the systemd units name the program
# and the examples where this install put them, and every such path exists
# in the staged tree. Paths of the host that no install provides (the BBS's
# directory, /etc/systemd/system, /dev/null, ...) are allowed by name. The
# example BBS is installed, and the nightly lines of the crontab and the
# units run the installed program on a copy of it (run_nightly_lines.sh).
#   check_install.sh CMAKE BUILD_DIR [PREFIX [LAUNCHER...]]
# PREFIX defaults to /opt/kbx; LAUNCHER starts a program of the target (a
# cross build's emulator).
set -euo pipefail
cmake=$1
build=$2
prefix=${3:-/opt/kbx}
shift $(($# < 3 ? $# : 3))
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
DESTDIR=$staging "$cmake" --install "$build" --prefix "$prefix" >"$staging.log" 2>&1 || {
  cat "$staging.log" >&2
  rm -f "$staging.log"
  exit 1
}
rm -f "$staging.log"
root=$staging$prefix
failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

# Everything went below the prefix, and the files named here are there.
outside=$(cd "$staging" && find . -mindepth 1 -type f | grep -v "^\.$prefix/" || true)
[ -z "$outside" ] || fail "installed outside $prefix: $outside"
pages=(share/man/man1/kembrix.1 share/man/man5/kembrix.5 share/man/man1/kembrix-view.1)
examples=()
for name in kembrix.crontab kembrix.service kembrix@.service kembrix.timer kembrix@.timer; do
  examples+=("share/doc/kembrix/examples/$name")
done
example_bbs=(share/doc/kembrix/examples/bbs/KEMBRIX.CFG
  share/doc/kembrix/examples/bbs/drive_c/BBS/Mwork/FAREA.DAT
  share/doc/kembrix/examples/bbs/cdrom/PROGRAMS/QB45.ZIP)
for file in bin/kembrix bin/kembrix-view "${pages[@]}" "${examples[@]}" "${example_bbs[@]}"; do
  [ -f "$root/$file" ] || fail "the install lacks $prefix/$file"
done

# Host paths that belong to the sysop's machine, not to any install.
host_path() {
  case $1 in
    / | /dev/null | /usr/bin | /etc/systemd/system/ | /srv/* | /mnt/* | /BBS* | /UTILS*) return 0 ;;
  esac
  return 1
}

# Every absolute path a file names: in the pages, roff's escapes undone.
paths_in() {
  sed -e 's/\\e/\\/g' -e 's/\\-/-/g' -e 's/\\(ti/~/g' "$1" |
    grep -oE '(^|[][[:space:]("'"'"'=>])/[A-Za-z0-9_./@+-]*' | sed -E 's/^[^/]//' |
    sed -E 's/[.]+$//' | sort -u
}
for file in "${pages[@]}" "${examples[@]}"; do
  [ -f "$root/$file" ] || continue
  while read -r path; do
    if [ "$path" = "$prefix" ] || [ "${path#"$prefix"/}" != "$path" ]; then
      [ -e "$staging$path" ] || fail "$prefix/$file names $path, which the install lacks"
    elif ! host_path "$path"; then
      fail "$prefix/$file names $path, outside the install"
    fi
  done < <(paths_in "$root/$file")
done
grep -q "^ExecStart=$prefix/bin/kembrix ALL\$" "$root/share/doc/kembrix/examples/kembrix.service" ||
  fail "kembrix.service does not start $prefix/bin/kembrix"
grep -q "^ExecStart=$prefix/bin/kembrix %i\$" "$root/share/doc/kembrix/examples/kembrix@.service" ||
  fail "kembrix@.service does not start $prefix/bin/kembrix"
grep -q "^15 3 \* \* \* cd /srv/bbs && $prefix/bin/kembrix ALL >/dev/null\$" \
  "$root/share/doc/kembrix/examples/kembrix.crontab" ||
  fail "the crontab line does not start $prefix/bin/kembrix"
bash "$(dirname "$0")/run_nightly_lines.sh" "$staging" "$prefix/share/doc/kembrix" "$@" ||
  fail "a nightly line of the install under $prefix does not run the installed program"
[ "$failed" -eq 0 ] || exit 1
echo "install under $prefix: every path named is in the install or the host's own"
(cd "$staging" && find . -type f | sort)
