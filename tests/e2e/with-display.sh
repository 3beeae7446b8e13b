#!/usr/bin/env bash
# with-display.sh COMMAND...: runs COMMAND on a private X server (Xvfb, 1920x1080x24) and a
# private D-Bus session bus (session-bus.conf: it starts no services), so window tests need
# nothing running on the machine. Everything the command started is ended with it: it runs in a
# session of its own, which is killed at the end. ZORVANE_TEST_SCALE sets GDK_SCALE;
# ZORVANE_TEST_WM, a window-manager command, runs first on the same server;
# ZORVANE_TEST_COMPOSITOR, a compositing manager's command, after it (the test waits for it);
# ZORVANE_TEST_SCREEN (WIDTHxHEIGHT) sets the screen's size. ZORVANE_TEST_XSERVER=xorg-dummy
# runs the X.Org server with its dummy driver (xorg-dummy.conf) instead of Xvfb: RandR outputs
# that can be connected, 1920x1080 on the first.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
fd_file="$(mktemp)"
if [[ "${ZORVANE_TEST_XSERVER:-xvfb}" == "xorg-dummy" ]]; then
  Xorg -displayfd 3 -config "$here/xorg-dummy.conf" -logfile "$fd_file.log" -nolisten tcp \
    -noreset -novtswitch -sharevts 3>"$fd_file" >/dev/null 2>&1 &
else
  Xvfb -displayfd 3 -screen 0 "${ZORVANE_TEST_SCREEN:-1920x1080}x24" -nolisten tcp -noreset \
    3>"$fd_file" 2>/dev/null &
fi
server_pid=$!
group=""
cleanup() {
  if [[ -n "$group" ]]; then kill -KILL -- "-$group" 2>/dev/null || true; fi
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  rm -f "$fd_file" "$fd_file.log" "$fd_file.log.old"
}
trap cleanup EXIT
for _ in $(seq 1 100); do
  [[ -s "$fd_file" ]] && break
  sleep 0.1
done
if [[ ! -s "$fd_file" ]]; then
  echo "with-display.sh: the X server did not start" >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$fd_file")"
export GDK_BACKEND=x11
export NO_AT_BRIDGE=1
export GTK_USE_PORTAL=0
if [[ -n "${ZORVANE_TEST_SCALE:-}" ]]; then export GDK_SCALE="$ZORVANE_TEST_SCALE"; fi
# Bounded in time, so a hung window never holds CI.
setsid timeout --kill-after=10 "${ZORVANE_TEST_TIMEOUT:-240}" \
  dbus-run-session --config-file="$here/session-bus.conf" -- \
  bash -c 'if [[ -n "${ZORVANE_TEST_WM:-}" ]]; then
      $ZORVANE_TEST_WM >/dev/null 2>&1 &
      # Windows mapped before the window manager owns the screen would be placed by it later.
      for _ in $(seq 1 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.05
      done
    fi
    if [[ -n "${ZORVANE_TEST_COMPOSITOR:-}" ]]; then $ZORVANE_TEST_COMPOSITOR >/dev/null 2>&1 & fi
    exec "$@"' \
  with-display "$@" &
group=$!
status=0
wait "$group" || status=$?
exit "$status"
