#!/usr/bin/env bash
# Builds the program and starts it on this user's Codex home.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZORVANE_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh"
exec "$build/src/driver/zorvane-driver" start "$@"
