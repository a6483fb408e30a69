# SPDX-License-Identifier: MIT
# A desktop session of a test's own, inside an X server the test started (xvfb-run): a private
# runtime folder, a PulseAudio server with a null sink and a window manager. Source it, then
# call start_desktop_session. The caller kills what it finds in "pids" when it ends.

pids=()

# start_desktop_session <work dir> <sink name>
start_desktop_session() {
    export XDG_RUNTIME_DIR="$1/runtime"
    mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    # Shared memory as on a desktop: without it every buffer passes the server's main thread,
    # which a busy machine delays into dropouts.
    pulseaudio -n --daemonize=no --exit-idle-time=-1 \
        --load="module-null-sink sink_name=$2" --load=module-native-protocol-unix \
        >"$1/pulseaudio.log" 2>&1 &
    pids+=($!)
    openbox >"$1/openbox.log" 2>&1 &
    pids+=($!)
    local _
    for _ in $(seq 100); do
        pactl info >/dev/null 2>&1 && wmctrl -m >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    echo "desktop session: the sound server or the window manager did not start" >&2
    return 1
}

# close_window <window> <pid>: closes the window as a person does and waits up to 10 s for the
# program to end; sets "status" to its exit status, or to nothing when it did not end.
close_window() {
    status=
    wmctrl -i -c "$1"
    local _
    for _ in $(seq 100); do
        if ! kill -0 "$2" 2>/dev/null; then
            wait "$2" && status=0 || status=$?
            return 0
        fi
        sleep 0.1
    done
}

# wait_for_window <pid> <log> [seconds, default 60]: waits for the visible window named Harmodex
# of the program <pid>; sets "window", or returns 1 with the reason in "window_error" when the
# program ends first (its log's last lines) or no window shows in time.
wait_for_window() {
    window=
    window_error=
    local _
    for _ in $(seq $((${3:-60} * 10))); do
        window=$(xdotool search --onlyvisible --pid "$1" --name '^Harmodex$' 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && return 0
        if ! kill -0 "$1" 2>/dev/null; then
            window_error="the program ended before showing its window: $(tail -n 20 "$2")"
            return 1
        fi
        sleep 0.1
    done
    window_error="no window named Harmodex appeared"
    return 1
}
