#!/usr/bin/env bash
# Builds the program and starts it on this user's Codex home.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The program gets a build of its own without tests: only a test build honours the loopback
# endpoints and test CA that the network tests use.
export ZORVANE_BUILD_DIR="${ZORVANE_BUILD_DIR:-$root/build-release}"
export ZORVANE_CMAKE_ARGS="-DZORVANE_BUILD_TESTS=OFF -DZORVANE_BUILD_BENCH=OFF"
build="$ZORVANE_BUILD_DIR"
"$root/scripts/build.sh"
# The program's own start-up import is not built yet, so bring the ledger up to date with the
# Codex history first, then start the desktop program.
data="${XDG_DATA_HOME:-$HOME/.local/share}/cn.pellora.zorvane"
codex_home="${CODEX_HOME:-$HOME/.codex}"
mkdir -p "$data"
"$build/src/driver/zorvane-driver" import --data "$data" --codex-home "$codex_home" \
  --scope all --operation incremental >/dev/null
exec "$build/src/app/zorvane" "$@"
