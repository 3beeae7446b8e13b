#!/usr/bin/env bash
# Installs every package the project needs on a Debian 12 machine. Safe to run again: it only
# touches apt or npm when something is missing, and says nothing when all is present. While
# another apt holds its lock (as the daily upgrade of a fresh system does), it waits, a few
# minutes at most.
# --no-test-tools: without the test-only npm tools (a release build needs none of them).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
test_tools=true
if [[ "${1:-}" == "--no-test-tools" ]]; then test_tools=false; fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi

mapfile -t wanted < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$root/scripts/apt-packages.txt")
missing=()
for pkg in "${wanted[@]}"; do
  status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
# apt-get "$@", waiting while another apt holds one of apt's locks, as the daily upgrade of a
# fresh system does for minutes. apt waits for dpkg's lock itself (DPkg::Lock::Timeout), but not
# for the package lists' (the update) or the downloaded archives' (the install): a try that ends
# on one of those is made again, all within the same few minutes. A try ends on a lock before it
# has changed anything. The C locale keeps apt's message about the lock one that can be told.
lock_wait_s=300
apt_get_waiting() {
  local deadline=$((SECONDS + lock_wait_s)) err status told=false
  err="$(mktemp)"
  while true; do
    status=0
    "${sudo_cmd[@]}" env LC_ALL=C apt-get -o DPkg::Lock::Timeout="$((deadline - SECONDS))" "$@" \
      >/dev/null 2>"$err" || status=$?
    if ((status)) && ((SECONDS < deadline)) && grep -q '^E: Could not get lock' "$err"; then
      if ! $told; then
        echo "waiting for another apt (at most $((lock_wait_s / 60)) minutes): $(head -1 "$err")"
        told=true
      fi
      sleep 2
      continue
    fi
    cat "$err" >&2
    rm -f "$err"
    return "$status"
  done
}

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt_get_waiting update -qq
  apt_get_waiting install -y -qq --no-install-recommends "${missing[@]}"
fi

# The page's npm packages, from the committed lock file.
if [[ -f "$root/web/package-lock.json" ]]; then
  stamp="$root/web/node_modules/.lock-stamp"
  if [[ ! -f "$stamp" ]] || ! cmp -s "$root/web/package-lock.json" "$stamp"; then
    (cd "$root/web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    cp "$root/web/package-lock.json" "$stamp"
  fi
fi
# Test-only npm tools (the real Codex CLI and friends), from their own lock file.
if $test_tools && [[ -f "$root/tests/tools/package-lock.json" ]]; then
  stamp="$root/tests/tools/node_modules/.lock-stamp"
  if [[ ! -f "$stamp" ]] || ! cmp -s "$root/tests/tools/package-lock.json" "$stamp"; then
    (cd "$root/tests/tools" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    cp "$root/tests/tools/package-lock.json" "$stamp"
  fi
fi
