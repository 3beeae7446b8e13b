#!/usr/bin/env bash
# gallery-shots.sh [OUT_DIR]: pictures of the component gallery (every notice and dialog in the
# three appearances) in Chromium and in the real WebKitGTK window, into OUT_DIR (default
# /tmp/shots/gallery): chromium-<appearance>-<view>.png and webkitgtk-<appearance>-<view>.png.
# Both runs also check themselves (palette, shapes, glyphs not boxes) and fail loudly.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZORVANE_BUILD_DIR:-$root/build}"
out="$(mkdir -p "${1:-/tmp/shots/gallery}" && cd "${1:-/tmp/shots/gallery}" && pwd)"
bash "$root/scripts/build.sh" --target page_gallery_test zorvane_web_checks >/dev/null
. "$root/scripts/use-node.sh"
(cd "$root/web" && node tests/e2e/gallery-shots.mjs "$build/web/checks" "$out")
ZORVANE_TEST_SCREENSHOT_DIR="$out" "$root/tests/e2e/with-display.sh" \
  "$build/tests/e2e/page_gallery_test" 2>&1 | grep -v '^dbus-daemon'
echo "pictures in $out"
