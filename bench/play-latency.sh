#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How soon a press of the play button sounds, on a private X server with a private PulseAudio
# server (null sink): in-process, from the button's click to the first audible frame the
# synthesizer renders (harmodex_play_latency), then the audio stream's own latency as the
# server reports it for the running program.
# Usage: bench/play-latency.sh [build dir, default build/bench]; ROUNDS (default 20).
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build/bench}" && pwd)
rounds=${ROUNDS:-20}
program=$build/app/harmodex
latency=$build/bench/harmodex_play_latency
mapwait=$build/bench/harmodex_mapwait
# shellcheck source=bench/common.sh
. "$top/bench/common.sh"
bench_session "$program" "$latency" "$mapwait"

"$latency" "$rounds" 2>"$work/latency.err" || bench_fail "$(tail -n 5 "$work/latency.err")"

"$program" >"$work/harmodex.log" 2>&1 &
pid=$!
pids+=("$pid")
window=$("$mapwait" --pid "$pid") || bench_fail "no window: $(tail -n 5 "$work/harmodex.log")"
sleep 1
stream() { # label
    pactl list sink-inputs | awk -v what="$1" '
        /Buffer Latency:/ { buffer = $3 / 1000 }
        /Sink Latency:/ { sink = $3 / 1000 }
        END { if (buffer == "") print what ": no audio stream"
              else printf "%s: buffer latency %.1f ms, sink latency %.1f ms\n", what, buffer, sink }'
}
xdotool mousemove --window "$window" 58 123 click 1
sleep 0.1
stream "audio stream 0.1 s after the press"
sleep 2.9
stream "audio stream 3 s after the press"
