#!/bin/sh
# Usage: bench/ingest/run_import_bench.sh BUILD_DIR [MEGABYTES] [RUNS]
# Generates MEGABYTES (default 512) of session logs in a temporary folder, then times
# `zorvane-driver import` (scope all, initial, fresh ledger) against `cat` of the same files
# and checks that the import found every receipt the generator wrote.
set -eu
build=${1:?build folder}
megabytes=${2:-512}
runs=${3:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/zorvane-bench-ingest-XXXXXX")
trap 'rm -rf "$work"' EXIT
truth=$("$build/bench/ingest/zorvane-bench-ingest-gen" "$work/codex" "$megabytes")
echo "generated: $truth"
result=$("$build/bench/ingest/zorvane-bench-ingest-import" "$build/src/driver/zorvane-driver" \
  "$work/codex" "$runs")
echo "measured:  $result"
want=$(echo "$truth" | sed 's/.*"receipts":\([0-9]*\).*/\1/')
got=$(echo "$result" | sed 's/.*"importedTurns":\([0-9]*\).*/\1/')
if [ "$want" != "$got" ]; then
  echo "the import found $got receipts, the generator wrote $want" >&2
  exit 1
fi
