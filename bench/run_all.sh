#!/usr/bin/env bash
# Runs every benchmark of a build and prints each figure beside its target.
# One benchmark a line below; a benchmark that is not built is skipped.
#   bench/run_all.sh [build-dir]
set -uo pipefail
cd "$(dirname "$0")/.."
B=${1:-build}/bench
LOG=$(mktemp)
trap 'rm -f "$LOG"' EXIT

run() {
    local exe=$B/$1
    shift
    if [ ! -x "$exe" ]; then
        echo "== $(basename "$exe"): not built, skipped" | tee -a "$LOG"
        return
    fi
    echo "== $(basename "$exe") $*" | tee -a "$LOG"
    "$exe" "$@" 2>/dev/null | tee -a "$LOG" || echo "   ($(basename "$exe") failed)" | tee -a "$LOG"
}

run bench_speed
run bench_chart
run bench_lunar
run bench_cast_window
run bench_ephemeris
run bench_records
run bench_casesearch
run bench_store_transfer
run bench_scripts
run bench_search
run bench_wnl_month
run bench_startup

echo
# Every figure line names its target ("no target" where it is there for comparison).
echo "== figure — target"
grep -i "target" "$LOG" | sed -E 's/^ +//'
