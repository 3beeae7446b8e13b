#!/usr/bin/env bash
# Builds the program and starts it: it opens the ledger, refreshes prices, imports the Codex
# history once onboarding is done and watches the session logs itself.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The program gets a build of its own without tests: only a test build honours the loopback
# endpoints and test CA that the network tests use.
export ZORVANE_BUILD_DIR="${ZORVANE_BUILD_DIR:-$root/build-release}"
export ZORVANE_CMAKE_ARGS="-DZORVANE_BUILD_TESTS=OFF -DZORVANE_BUILD_BENCH=OFF"
"$root/scripts/build.sh"
exec "$ZORVANE_BUILD_DIR/src/app/zorvane" "$@"
