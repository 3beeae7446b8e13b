#!/bin/sh
# no_test_doors.sh PROGRAM: fails when the shipped program carries one of the desktop's test-only
# doors (shell/gtk/test_peer.h) or imports the engine calls only they make: loading a page that
# is not ours, and taking a picture of a page; or reads the variables that let tests stand a
# loopback server in for the vendor.
set -eu
found="$(nm -C "$1" | grep -E 'TestPeer' || true)"
imported="$(nm -D "$1" | grep -E ' U (webkit_web_view_load_html|webkit_web_view_get_snapshot)$' || true)"
variables="$(strings "$1" | grep -E 'ZORVANE_TEST_' || true)"
if [ -n "$found$imported$variables" ]; then
  printf '%s carries test-only doors:\n%s\n%s\n%s\n' "$1" "$found" "$imported" "$variables" >&2
  exit 1
fi
