#!/usr/bin/env bash
# Installs every package the project needs on a Debian 12 machine. Safe to run again: it only
# touches apt or npm when something is missing, and says nothing when all is present.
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
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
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
