# SPDX-License-Identifier: MIT
# Shared by the benchmark scripts: a private X server and a private PulseAudio server with a
# null sink, both ended when the script ends, in a new scratch folder $work.

work=$(mktemp -d)
bench_pids=()
bench_cleanup() {
    local p
    for p in "${bench_pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap bench_cleanup EXIT

bench_fail() {
    echo "${0##*/}: $*" >&2
    exit 1
}

# Xvfb picks a free display and writes its number once it accepts clients.
bench_start_x() {
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" \
        >"$work/xvfb.log" 2>&1 &
    bench_pids+=($!)
    local _
    for _ in $(seq 200); do
        grep -q . "$work/display" 2>/dev/null && break
        sleep 0.05
    done
    grep -q . "$work/display" || bench_fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(head -n 1 "$work/display")"
    export QT_QPA_PLATFORM=xcb
}

bench_start_pulseaudio() {
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    pulseaudio -n --daemonize=no --exit-idle-time=-1 \
        --load="module-null-sink sink_name=bench" --load=module-native-protocol-unix \
        >"$work/pulseaudio.log" 2>&1 &
    bench_pids+=($!)
    local _
    for _ in $(seq 100); do
        pactl info >/dev/null 2>&1 && return
        sleep 0.05
    done
    bench_fail "the private PulseAudio server did not start: $(cat "$work/pulseaudio.log")"
}

# The median of the numbers on standard input.
bench_median() {
    sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# bench_session PROGRAM...: every program must be built; then X and sound start, in $work.
bench_session() {
    local f
    for f in "$@"; do
        [ -x "$f" ] || bench_fail "$f is missing; build the bench preset first"
    done
    bench_start_x
    bench_start_pulseaudio
    cd "$work"
}
