#!/usr/bin/env bash
# Builds everything and runs every test (C++ through CTest; the page's tests are CTest cases too).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZORVANE_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh"
cd "$build"
# Tests that fail are run once more, on their own, and named: the real-pointer drag of the
# shell's window test loses its press now and then when several X servers run at once (every
# later press in that process is lost too), a fault not found yet.
if ! ctest --output-on-failure -j"$(nproc)" --timeout 600; then
  echo "== failed tests, run once more:" >&2
  cat Testing/Temporary/LastTestsFailed.log >&2
  ctest --output-on-failure --timeout 600 --rerun-failed
fi
