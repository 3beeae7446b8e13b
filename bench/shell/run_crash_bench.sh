#!/usr/bin/env bash
# Usage (on a display; ZORVANE_TEST_COMPOSITOR=xcompmgr for the windows' GPU compositing):
#   ZORVANE_TEST_TIMEOUT=2100 tests/e2e/with-display.sh bench/shell/run_crash_bench.sh \
#     BUILD_DIR [MINUTES]
# How often the page process dies under use: the program wired as it runs (widget, strip,
# keepers, sampler, live watcher; zorvane-bench-page-growth) with the ledger page open and a
# Codex turn appended every second, for MINUTES (default 30). Counts the program's own line for
# a page process that ended ("the page process of window ... crashed"): every window of the
# shared process reports the same death, so deaths are counted once per second they fall in.
# Prints one JSON line with the load before and after. Engine variables set in the environment
# (WEBKIT_SKIA_ENABLE_CPU_RENDERING, ...) reach the page process: a variant is measured so.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
minutes=${2:-30}
err=$(mktemp "${TMPDIR:-/tmp}/zorvane-bench-crash-XXXXXX")
trap 'rm -f "$err"' EXIT
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
start=$(date +%s)
"$build/bench/app/zorvane-bench-page-growth" --minutes "$minutes" --receipt-seconds 1 \
  --sample-seconds 60 2> >(while IFS= read -r line; do printf '%s %s\n' "$(date +%s)" "$line"; done >"$err") >/dev/null || true
sleep 1
elapsed=$(($(date +%s) - start))
lines=$(grep -c 'the page process of window .* crashed' "$err" || true)
deaths=$(awk '/the page process of window .* crashed/ { seen[$1] = 1 } END { print length(seen) }' "$err")
printf '{"minutes":%d,"seconds":%d,"pageProcessDeaths":%d,"crashLines":%d,"compositor":"%s","skiaCpuRendering":"%s","loadBefore":"%s","loadAfter":"%s"}\n' \
  "$minutes" "$elapsed" "$deaths" "$lines" "${ZORVANE_TEST_COMPOSITOR:-none}" \
  "${WEBKIT_SKIA_ENABLE_CPU_RENDERING:-}" "$load_before" "$(cut -d' ' -f1-3 /proc/loadavg)"
