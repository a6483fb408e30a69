#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Start-up time and peak memory of Harmodex against a bare Qt window of the same size and
# controls, on a private X server with a private PulseAudio server.
# Time: from exec until the window is mapped. Peak RSS: the process's peak resident set until
# it ends (the baseline quits on its first paint; Harmodex gets SIGTERM once mapped).
# Usage: bench/startup.sh [build dir, default build/bench]; RUNS (default 20) interleaved pairs.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build/bench}" && pwd)
runs=${RUNS:-20}
settle=${SETTLE:-3}
program=$build/app/harmodex
baseline=$build/bench/harmodex_baseline
mapwait=$build/bench/harmodex_mapwait
# shellcheck source=bench/common.sh
. "$top/bench/common.sh"
bench_session "$program" "$baseline" "$mapwait"

measure() { # name command...
    local name=$1 line
    shift
    line=$("$mapwait" "$@" 2>>"$work/$name.err") || bench_fail "$name: $(tail -n 5 "$work/$name.err")"
    echo "$line" >>"$work/$name.runs"
    echo "$line"
}

# One run of each first, so that both start from a warm file cache.
"$mapwait" -- "$baseline" >/dev/null 2>&1 || true
"$mapwait" --term -- "$program" >/dev/null 2>&1 || true

for i in $(seq "$runs"); do
    # Alternate which one goes first, so neither always follows the other.
    if [ $((i % 2)) -eq 1 ]; then
        echo "run $i baseline: $(measure baseline -- "$baseline")"
        echo "run $i harmodex: $(measure harmodex --term -- "$program")"
    else
        echo "run $i harmodex: $(measure harmodex --term -- "$program")"
        echo "run $i baseline: $(measure baseline -- "$baseline")"
    fi
done
for i in 1 2 3; do
    echo "settled $i harmodex: $(measure settled --term-after "$settle" -- "$program")"
done

field() { # file key
    sed -n "s/.*$2=\([-0-9.]*\).*/\1/p" "$work/$1.runs" | bench_median
}
b_ms=$(field baseline map_ms)
p_ms=$(field harmodex map_ms)
b_kb=$(field baseline maxrss_kb)
p_kb=$(field harmodex maxrss_kb)
s_kb=$(field settled maxrss_kb)

awk -v runs="$runs" -v bms="$b_ms" -v pms="$p_ms" -v bkb="$b_kb" -v pkb="$p_kb" \
    -v skb="$s_kb" -v settle="$settle" 'BEGIN {
    tr = pms / bms; mr = pkb / bkb
    printf "\nmedians over %d interleaved runs   baseline   harmodex   ratio   goal\n", runs
    printf "time to mapped window (ms)   %10.1f %10.1f %7.3f   <= 1.10 %s\n", bms, pms, tr, tr <= 1.10 ? "met" : "MISSED"
    printf "peak RSS (MB)                %10.1f %10.1f %7.3f   <= 2.0  %s\n", bkb / 1024, pkb / 1024, mr, mr <= 2.0 ? "met" : "MISSED"
    printf "harmodex peak RSS %g s after mapping (median of 3): %.1f MB, %.3f x the baseline\n", settle, skb / 1024, skb / bkb
}'
