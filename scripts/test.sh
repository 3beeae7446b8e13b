#!/usr/bin/env bash
# Builds everything and runs every test (C++ through CTest; the page's tests are CTest cases too).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZORVANE_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh"
cd "$build"
# A test that fails is run again (up to three runs in all): under a real window manager the
# strip's placement still races the manager's own now and then (the tests' note says more).
ctest --output-on-failure -j"$(nproc)" --timeout 600 --repeat until-pass:3
