#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Harmodex's CPU use on a private X server with a private PulseAudio server, so the real
# synthesizer plays: idle over IDLE_SECONDS (default 10) once start-up is over; over
# SOUNDING_SECONDS (default 5) while a chord played with the play button sounds; how long after
# the press the audio stream leaves the server; and idle again from then on.
# Usage: bench/idle-cpu.sh [build dir, default build/bench]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build/bench}" && pwd)
idle=${IDLE_SECONDS:-10}
settle=${SETTLE:-3}
program=$build/app/harmodex
mapwait=$build/bench/harmodex_mapwait
# shellcheck source=bench/common.sh
. "$top/bench/common.sh"
bench_session "$program" "$mapwait"

"$program" >"$work/harmodex.log" 2>&1 &
pid=$!
pids+=("$pid")
window=$("$mapwait" --pid "$pid") || bench_fail "no window: $(tail -n 5 "$work/harmodex.log")"
ticks=$(getconf CLK_TCK)

# utime + stime of a process or thread in clock ticks; the name in parentheses may hold spaces.
cpu() { sed 's/.*) //' "$1" | awk '{ print $12 + $13 }'; }

threads() {
    local t
    for t in /proc/"$pid"/task/*; do
        echo "${t##*/} $(cpu "$t/stat" 2>/dev/null || echo 0) $(cat "$t/comm" 2>/dev/null)"
    done
}

# Prints the share of one core over $idle seconds, and each busy thread's share.
measure() { # label [nogoal] [seconds]
    local before after secs=${3:-$idle}
    threads >"$work/threads.before"
    before=$(cpu /proc/"$pid"/stat)
    sleep "$secs"
    after=$(cpu /proc/"$pid"/stat)
    threads >"$work/threads.after"
    kill -0 "$pid" 2>/dev/null || bench_fail "the program ended: $(tail -n 5 "$work/harmodex.log")"
    awk -v d=$((after - before)) -v hz="$ticks" -v s="$secs" -v what="$1" -v goal="${2:-goal}" 'BEGIN {
        p = 100 * d / hz / s
        printf "%-32s %6.2f %% of one core (%d ticks of 1/%d s in %g s)", what, p, d, hz, s
        if (goal == "goal") printf "  goal < 0.5 %%: %s", p < 0.5 ? "met" : "MISSED"
        printf "\n"
    }'
    awk -v hz="$ticks" -v s="$secs" 'NR == FNR { was[$1] = $2; next }
        { d = $2 - was[$1]; if (d > 0) printf "    thread %s (%s): %.2f %%\n", $1, $3, 100 * d / hz / s }' \
        "$work/threads.before" "$work/threads.after"
    awk '/^VmRSS|^VmHWM/ { printf "    %s %.1f MB\n", $1, $2 / 1024 }' /proc/"$pid"/status
}

sleep "$settle"
measure "idle after start-up:"
xdotool mousemove --window "$window" 58 123 click 1
pressed=$(date +%s%N)
for _ in $(seq 100); do
    pactl list short sink-inputs | grep -q . && break
    sleep 0.05
done
pactl list short sink-inputs | grep -q . || bench_fail "pressing play opened no audio stream"
measure "while the chord sounds (goal <= 3 %):" nogoal "${SOUNDING_SECONDS:-5}"
# The driver stops once the output has fallen below -90 dBFS; then the stream leaves the server.
for _ in $(seq 600); do
    pactl list short sink-inputs | grep -q . || break
    sleep 0.1
done
closed=$(date +%s%N)
if pactl list short sink-inputs | grep -q .; then
    echo "    the audio stream is still open $(((closed - pressed) / 1000000000)) s after the press"
else
    awk -v ns=$((closed - pressed)) 'BEGIN { printf "audio stream closed %.1f s after the press (goal <= 20 s)\n", ns / 1e9 }'
fi
measure "idle once the stream has closed:"
