#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CPU while a chord sounds, Harmodex against FluidSynth's own command line, in one run on the
# same private sound server (PulseAudio, or PipeWire with HARMODEX_SOUND_SERVER=pipewire): the
# same sound set, chord (C major, velocity 127, held) and settings (gain 0.45, 44100 Hz, a
# 1024-frame buffer, its PulseAudio output). Harmodex plays it from its Play button;
# FluidSynth's command line from its shell, fed on standard input. In each of ROUNDS rounds
# (default 3, the order turning each round) each one is measured over MEASURE_SECONDS (default
# 10) from
# the press: its share of one core (utime + stime of the whole process) and its wake-ups a
# second (voluntary and involuntary context switches of all its threads).
# Usage: bench/sounding-cpu.sh [build dir, default build/bench]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build/bench}" && pwd)
rounds=${ROUNDS:-3}
seconds=${MEASURE_SECONDS:-10}
program=$build/app/harmodex
mapwait=$build/bench/harmodex_mapwait
command -v fluidsynth >/dev/null || { echo "sounding-cpu.sh: no fluidsynth command (Debian package fluidsynth)" >&2; exit 1; }
# shellcheck source=bench/common.sh
. "$top/bench/common.sh"
bench_session "$program" "$mapwait"
ticks=$(getconf CLK_TCK)

# utime + stime of the process, all its threads, in clock ticks; the name may hold spaces.
cpu() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
# Context switches of all its threads so far.
switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'
}
streaming() { pactl list short sink-inputs 2>/dev/null | grep -q .; }

# measure <pid> <label>: appends "label cpu% wakeups/s" to $work/figures and prints it.
measure() {
    local c0 s0 c1 s1
    c0=$(cpu "$1")
    s0=$(switches "$1")
    sleep "$seconds"
    c1=$(cpu "$1")
    s1=$(switches "$1")
    awk -v c=$((c1 - c0)) -v s=$((s1 - s0)) -v hz="$ticks" -v t="$seconds" -v what="$2" 'BEGIN {
        printf "%s %.2f %.0f\n", what, 100 * c / hz / t, s / t
    }' | tee -a "$work/figures" | awk '{ printf "    %-10s %5.2f %% of one core, %4d wake-ups a second\n", $1, $2, $3 }'
}

# The sound set Harmodex plays: FluidSynth's own default, which it tries first, as Debian sets it.
sound_set=$(printf 'get synth.default-soundfont\nquit\n' |
    fluidsynth -q -n -a file -o audio.file.name=/dev/null 2>/dev/null | grep -m 1 -E '\.sf[23]$' || true)
[ -f "$sound_set" ] || bench_fail "FluidSynth's default sound set '$sound_set' is not a file"

harmodex() {
    "$program" >"$work/harmodex.log" 2>&1 &
    local pid=$! window
    pids+=("$pid")
    window=$("$mapwait" --pid "$pid") || bench_fail "no window: $(tail -n 5 "$work/harmodex.log")"
    # Past start-up: the sound set loads on a worker after the window shows.
    sleep 3
    xdotool mousemove --window "$window" 58 123 click 1
    wait_until "$patience" streaming || bench_fail "Harmodex's Play opened no audio stream"
    measure "$pid" Harmodex
    # No window manager here to close the window: it ends as on a signal.
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    wait_until "$patience" eval "! streaming"
}

fluidsynth_cli() {
    local pid
    rm -f "$work/shell"
    mkfifo "$work/shell"
    # Its shell reads the fifo; this end stays open until the round's end.
    fluidsynth -a pulseaudio -q -g 0.45 -r 44100 -z 1024 "$sound_set" <"$work/shell" >"$work/fluidsynth.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    exec 7>"$work/shell"
    # Its stream opens once the sound set has loaded.
    wait_until "$patience" streaming || bench_fail "FluidSynth opened no audio stream: $(tail -n 5 "$work/fluidsynth.log")"
    sleep 3
    printf 'noteon 0 60 127\nnoteon 0 64 127\nnoteon 0 67 127\n' >&7
    measure "$pid" FluidSynth
    echo quit >&7
    exec 7>&-
    wait_until "$patience" eval "! kill -0 $pid 2>/dev/null" || kill "$pid"
    wait "$pid" 2>/dev/null || true
    wait_until "$patience" eval "! streaming"
}

echo "CPU while C major sounds, over $seconds s from the press, on ${HARMODEX_SOUND_SERVER:-pulseaudio}:"
for round in $(seq "$rounds"); do
    echo "  round $round:"
    if [ $((round % 2)) = 1 ]; then
        harmodex
        fluidsynth_cli
    else
        fluidsynth_cli
        harmodex
    fi
done
echo "  sound set: $sound_set ($(readlink -f "$sound_set"))"

median_of() { awk -v who="$1" -v col="$2" '$1 == who { print $col }' "$work/figures" | bench_median; }
h_cpu=$(median_of Harmodex 2)
h_wake=$(median_of Harmodex 3)
f_cpu=$(median_of FluidSynth 2)
f_wake=$(median_of FluidSynth 3)
awk -v hc="$h_cpu" -v hw="$h_wake" -v fc="$f_cpu" -v fw="$f_wake" -v n="$rounds" 'BEGIN {
    printf "Harmodex:                  %5.2f %% of one core, %4d wake-ups a second (median of %d)\n", hc, hw, n
    printf "FluidSynth, command line:  %5.2f %% of one core, %4d wake-ups a second (median of %d)\n", fc, fw, n
    if (fc > 0 && fw > 0)
        printf "Harmodex / FluidSynth: %.2f of its CPU, %.2f of its wake-ups\n", hc / fc, hw / fw
}'
