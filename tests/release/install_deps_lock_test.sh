#!/bin/sh
# install_deps_lock_test.sh SOURCE_DIR: scripts/install-deps.sh waits while another apt holds one
# of apt's locks (the package lists' for the update, dpkg's and the downloaded archives' for the
# install, as the daily upgrade of a fresh Debian does) and goes on once it is let go. Each lock
# is held by a process that takes it the way apt does (an fcntl write lock) and lets go only when
# the script sleeps waiting for it. The script runs over a private apt state (with_private_apt in
# lib.sh), as a copy whose package list names "dpkg:native": apt takes that for the installed
# dpkg, which it leaves as it is, while dpkg-query knows no package of that name, so the script
# runs apt's update and install. Needs root.
set -u
src=$1
. "$src/tests/release/lib.sh"

if [ "${2:-}" != --inside ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  with_private_apt "$work" sh "$0" "$src" --inside "$work"
  code=$?
  [ "$code" -ne 125 ] || fail "no private apt state could be made"
  exit "$code"
fi
work=$3

root=$work/root
mkdir -p "$root/scripts" "$root/tools/node"
cp "$src/scripts/install-deps.sh" "$src/scripts/use-node.sh" "$root/scripts/"
cp "$src/tools/node/"*.json "$src/tools/node/"*.cjs "$root/tools/node/"
echo 'dpkg:native' >"$root/scripts/apt-packages.txt"
cat >"$work/hold.py" <<'EOF'
import fcntl, os, signal, sys
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o640)
fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
print("held", flush=True)
signal.pause()
EOF

# Whether a process of session $1 sleeps (in clock_nanosleep, system call 230 on x86-64): apt
# between its tries of dpkg's lock, or the script between its tries of another one.
sleeping_in_session() {
  for stat in /proc/[0-9]*/stat; do
    pid=${stat#/proc/}
    pid=${pid%/stat}
    # The fields after the command's name: state, parent, process group, session.
    # shellcheck disable=SC2046
    set -- $(sed 's/.*) //' "$stat" 2>/dev/null)
    [ "${4:-}" = "$sid" ] || continue
    [ "$(cut -d' ' -f1 "/proc/$pid/syscall" 2>/dev/null)" = 230 ] && return 0
  done
  return 1
}

for lock in /var/lib/apt/lists/lock /var/lib/dpkg/lock-frontend /var/cache/apt/archives/lock; do
  : >"$work/held"
  python3 "$work/hold.py" "$lock" >"$work/held" &
  holder=$!
  until [ -s "$work/held" ]; do
    kill -0 "$holder" 2>/dev/null || fail "cannot hold $lock"
    sleep 0.05
  done
  rm -f "$work/code"
  setsid sh -c 'bash "$1" >"$2/out" 2>"$2/err"; echo $? >"$2/code"' sh \
    "$root/scripts/install-deps.sh" "$work" &
  sid=$!
  while [ ! -s "$work/code" ] && ! sleeping_in_session; do
    sleep 0.05
  done
  kill "$holder"
  wait "$holder" 2>/dev/null
  wait "$sid"
  code=$(cat "$work/code")
  [ "$code" -eq 0 ] ||
    fail "while another apt held $lock: exit $code: $(cat "$work/out" "$work/err")"
done
echo "install-deps: waited for each of apt's locks and went on"
