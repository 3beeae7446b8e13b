#!/bin/sh
# Usage: bench/ingest/run_import_bench.sh BUILD_DIR [MEGABYTES] [RUNS]
# Generates MEGABYTES (default 512) of session logs in a temporary folder, then times
# `zorvane-driver import` (scope all, initial, fresh ledger) against `cat` of the same files.
set -eu
build=${1:?build folder}
megabytes=${2:-512}
runs=${3:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/zorvane-bench-ingest-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/bench/ingest/zorvane-bench-ingest-gen" "$work/codex" "$megabytes"
"$build/bench/ingest/zorvane-bench-ingest-import" "$build/src/driver/zorvane-driver" \
  "$work/codex" "$runs"
