#!/usr/bin/env bash
# Usage (on a display with a window manager; ZORVANE_TEST_COMPOSITOR=xcompmgr for a composited
# screen):
#   ZORVANE_TEST_WM="openbox --sm-disable" ZORVANE_TEST_TIMEOUT=600 \
#     tests/e2e/with-display.sh bench/shell/run_idle_bench.sh BUILD_DIR [SECONDS] [SETTLE]
# The program at rest: its whole process tree (the program and its web processes) with the widget
# and the strip shown and nothing happening, over SECONDS (default 60) after SETTLE seconds
# (default 15), beside three floors measured first in the same run (zorvane-bench-bare-windows):
# two bare WebKitGTK windows showing a static page, and the fair floor, the same two windows
# widget- and strip-sized whose strip page changes two texts and an arc once a second, drawn as
# the program draws on this screen (CPU and opaque without a compositor, GPU compositing and
# transparent with one), and the polling floor, the fair floor whose strip asks for its numbers
# once a second through a script message with a reply, as the strip asks the core (what the
# engine's messaging alone adds). Prints one JSON line per subject: CPU as a share of one core, and
# wake-ups (context switches of every thread) per second, the program and its web processes
# apart, and the busiest threads; last the program's ratios to the floors. The targets: at most
# 1.25 times the fair floor's CPU, at most 3 times the static floor's wake-ups.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
seconds=${2:-60}
settle=${3:-15}
work=$(mktemp -d "${TMPDIR:-/tmp}/zorvane-bench-idle-XXXXXX")
subject=""
cleanup() {
  if [[ -n "$subject" ]]; then kill -TERM "$subject" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

tick_hz=$(getconf CLK_TCK)

# The pid and every descendant of it, one a line.
tree() {
  local all
  all=$(ps -e -o pid=,ppid=)
  local -a found=("$1")
  local grew=1
  while ((grew)); do
    grew=0
    while read -r pid ppid; do
      for f in "${found[@]}"; do
        if [[ "$ppid" == "$f" ]] && [[ " ${found[*]} " != *" $pid "* ]]; then
          found+=("$pid")
          grew=1
        fi
      done
    done <<<"$all"
  done
  printf '%s\n' "${found[@]}"
}

# One line per thread of the tree: "role pid/tid name ticks switches", role "program" for the
# root's own threads and "web" for the rest. Read in one process, so every thread is read at
# nearly the same moment.
snapshot() {
  python3 - "$1" <<'PY'
import os, sys
root = int(sys.argv[1])
parents = {}
for name in os.listdir('/proc'):
    if name.isdigit():
        try:
            with open(f'/proc/{name}/stat') as f:
                parents[int(name)] = int(f.read().rsplit(')', 1)[1].split()[1])
        except OSError:
            pass
tree, grew = [root], True
while grew:
    grew = False
    for pid, ppid in parents.items():
        if ppid in tree and pid not in tree:
            tree.append(pid)
            grew = True
for pid in tree:
    try:
        tids = os.listdir(f'/proc/{pid}/task')
    except OSError:
        continue
    for tid in tids:
        base = f'/proc/{pid}/task/{tid}'
        try:
            with open(base + '/stat') as f:
                fields = f.read().rsplit(')', 1)[1].split()
            with open(base + '/comm') as f:
                comm = f.read().strip().replace(' ', '_')
            with open(base + '/status') as f:
                sw = sum(int(l.split()[1]) for l in f if 'ctxt_switches' in l)
        except OSError:
            continue
        role = 'program' if pid == root else 'web'
        print(role, f'{pid}/{tid}', comm, int(fields[11]) + int(fields[12]), sw)
PY
}

# Measures the tree of $1 over $seconds; prints the subject's JSON line named $2.
measure() {
  local root=$1 label=$2
  # A snapshot takes a while on a loaded machine: the span runs from the middle of the first
  # to the middle of the second.
  local b0 b1 a0 a1
  b0=$(date +%s.%N)
  snapshot "$root" >"$work/before"
  b1=$(date +%s.%N)
  sleep "$seconds"
  a0=$(date +%s.%N)
  snapshot "$root" >"$work/after"
  a1=$(date +%s.%N)
  awk -v hz="$tick_hz" -v span="$(echo "($a0 + $a1 - $b0 - $b1) / 2" | bc -l)" -v label="$label" '
    FNR == NR { t[$2] = $4; s[$2] = $5; next }
    {
      dt = $4 - (($2 in t) ? t[$2] : 0); ds = $5 - (($2 in s) ? s[$2] : 0)
      cpu[$1] += dt; sw[$1] += ds
      thread[$1 " " $3 " " $2] = ds; threadcpu[$1 " " $3 " " $2] = dt
    }
    END {
      n = 0
      for (k in thread) { keys[++n] = k }
      # The five threads that woke most, by insertion sort (n is small).
      for (i = 2; i <= n; i++) { k = keys[i]; j = i - 1
        while (j > 0 && thread[keys[j]] < thread[k]) { keys[j + 1] = keys[j]; j-- }
        keys[j + 1] = k }
      busiest = ""
      for (i = 1; i <= n && i <= 6; i++) { split(keys[i], p, " ")
        busiest = busiest (i > 1 ? "," : "") sprintf("\"%s %s %s\":[%.1f,%.4f]", p[1], p[2], p[3], thread[keys[i]] / span, threadcpu[keys[i]] / hz / span) }
      printf "{\"subject\":\"%s\",\"seconds\":%.1f,\"cpuShareOfOneCore\":%.4f,\"programShare\":%.4f,\"webShare\":%.4f,\"wakeupsPerSecond\":%.1f,\"programWakeups\":%.1f,\"webWakeups\":%.1f,\"busiestThreadsWakeupsPerSecondAndCpu\":{%s}}\n",
        label, span, (cpu["program"] + cpu["web"]) / hz / span, cpu["program"] / hz / span,
        cpu["web"] / hz / span, (sw["program"] + sw["web"]) / span, sw["program"] / span,
        sw["web"] / span, busiest
    }' "$work/before" "$work/after"
}

wait_for_window() {
  for _ in $(seq 1 300); do
    if xwininfo -root -tree 2>"$work/xwininfo.err" >"$work/windows" && grep -q "$1" "$work/windows"
    then return 0; fi
    sleep 0.1
  done
  echo "no window $1; the last listing, its errors and the program's:" >&2
  cat "$work/windows" "$work/xwininfo.err" "$work/program.err" >&2 2>/dev/null || true
  return 1
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"

# The floors.
floor_of() {
  "$build/bench/shell/zorvane-bench-bare-windows" "$@" 2>/dev/null &
  subject=$!
  sleep "$settle"
  measure "$subject" "$label"
  kill -TERM "$subject"
  wait "$subject" 2>/dev/null || true
  subject=""
}
floor=$(label="bare-windows" floor_of)
echo "$floor"
fair=$(label="fair-floor" floor_of --changing)
echo "$fair"
polling=$(label="polling-floor" floor_of --polling)
echo "$polling"

# The program at rest, onboarding done on an empty ledger: the widget and the strip.
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
export XDG_CACHE_HOME="$work/home/cache" CODEX_HOME="$work/codex" CODEX_CLI_PATH="$work/no-codex"
mkdir -p "$CODEX_HOME/sessions" "$XDG_DATA_HOME"
"$build/src/driver/zorvane-driver" invoke initialize_history '{"scope":"all","includeTitles":true}' \
  --data "$XDG_DATA_HOME/cn.pellora.zorvane" --codex-home "$CODEX_HOME" >/dev/null
"$build/src/app/zorvane" 2>"$work/program.err" &
subject=$!
wait_for_window '"Zorvane": ("zorvane"'
wait_for_window "任务栏监视器"
sleep "$settle"
program=$(measure "$subject" "program")
echo "$program"

share() { echo "$1" | sed "s/.*\"$2\":\([0-9.]*\).*/\1/"; }
awk -v fc="$(share "$floor" cpuShareOfOneCore)" -v pc="$(share "$program" cpuShareOfOneCore)" \
  -v ffc="$(share "$fair" cpuShareOfOneCore)" -v pfc="$(share "$polling" cpuShareOfOneCore)" \
  -v fw="$(share "$floor" wakeupsPerSecond)" -v pw="$(share "$program" wakeupsPerSecond)" \
  'BEGIN { printf "{\"programCpu\":%.4f,\"fairFloorCpu\":%.4f,\"cpuRatioToFairFloor\":%.2f,\"cpuRatioTarget\":1.25,\"pollingFloorCpu\":%.4f,\"pollingFloorRatioToFairFloor\":%.2f,\"cpuRatioToPollingFloor\":%.2f,\"staticFloorCpu\":%.4f,\"wakeupRatioToStaticFloor\":%.2f,\"wakeupTarget\":3}\n", pc, ffc, pc / ffc, pfc, pfc / ffc, pc / pfc, fc, pw / fw }'
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
