# SPDX-License-Identifier: MIT
# A desktop session of a test's or benchmark's own: a private X server (Xvfb), a private runtime
# folder with a sound server and a null sink, and a window manager. Source it, then call
# start_desktop_session, or start_x and start_sound_server alone. The caller kills what it
# finds in "pids" when it ends. The sound server is PulseAudio, or PipeWire's PulseAudio server
# when HARMODEX_SOUND_SERVER is "pipewire".

pids=()
session_support=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# How long a test waits for what it started (a server, a window, a stream) before it gives up:
# generous, since a machine busy with other work can take that long, while each wait ends as
# soon as its condition holds. HARMODEX_PATIENCE overrides it, in seconds.
patience=${HARMODEX_PATIENCE:-120}

# Microseconds on the wall clock.
now_us() { echo "${EPOCHREALTIME//[!0-9]/}"; }

# wait_until <seconds> <command...>: runs the command until it succeeds, every 0.05 s; returns 1
# once the seconds have passed, however long each try took.
wait_until() {
    local end=$(($(now_us) + $1 * 1000000))
    shift
    until "$@"; do
        [ "$(now_us)" -lt "$end" ] || return 1
        sleep 0.05
    done
}

# start_x <work dir> [screen, default 1024x768x24]: Xvfb on a free display, which it names once
# it accepts clients; exports DISPLAY.
start_x() {
    Xvfb -displayfd 3 -screen 0 "${2:-1024x768x24}" -nolisten tcp 3>"$1/display" \
        >"$1/xvfb.log" 2>&1 &
    pids+=($!)
    if ! wait_until "$patience" grep -q . "$1/display"; then
        echo "desktop session: Xvfb did not start: $(tail -n 5 "$1/xvfb.log")" >&2
        return 1
    fi
    export DISPLAY=":$(head -n 1 "$1/display")"
}

# sound_server_ready <sink>: the sink is listed.
sound_server_ready() {
    pactl list short sinks 2>/dev/null | awk -v sink="$1" '$2 == sink { found = 1 } END { exit !found }'
}

# start_sound_server <work dir> <sink>: a private runtime folder and sound server with a null
# sink named <sink> (sound-server.sh); sets "sound_server" to its process group, which
# "kill -STOP -- -$sound_server" stops as a whole.
start_sound_server() {
    export XDG_RUNTIME_DIR="$1/runtime"
    mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    unset PULSE_SERVER
    setsid "$session_support/sound-server.sh" "${HARMODEX_SOUND_SERVER:-pulseaudio}" "$2" \
        >"$1/sound-server.log" 2>&1 &
    sound_server=$!
    pids+=($sound_server)
    if ! wait_until "$patience" sound_server_ready "$2"; then
        echo "desktop session: the sound server did not start: $(tail -n 5 "$1/sound-server.log")" >&2
        return 1
    fi
}

# start_desktop_session <work dir> <sink name> [screen]: all three.
start_desktop_session() {
    start_x "$1" "${3:-}" && start_sound_server "$1" "$2" || return 1
    openbox >"$1/openbox.log" 2>&1 &
    pids+=($!)
    if ! wait_until "$patience" wmctrl -m >/dev/null 2>&1; then
        echo "desktop session: the window manager did not start" >&2
        return 1
    fi
}

# close_window <window> <pid>: closes the window as a person does and waits for the program to
# end; sets "status" to its exit status, or to nothing when it did not end.
close_window() {
    status=
    wmctrl -i -c "$1"
    if wait_until "$patience" eval "! kill -0 $2 2>/dev/null"; then
        wait "$2" && status=0 || status=$?
    fi
    return 0
}

# peak_of <file>: the largest magnitude among the recording's signed 16-bit samples.
peak_of() {
    python3 -c 'import array, sys
data = open(sys.argv[1], "rb").read()
samples = array.array("h", data[: len(data) // 2 * 2])
print(max(map(abs, samples), default=0))' "$1"
}

# wait_for_window <pid> <log> [seconds, default $patience]: waits for the visible window named
# Harmodex of the program <pid>; sets "window", or returns 1 with the reason in "window_error"
# when the program ends first (its log's last lines) or no window shows in time.
window_or_end() {
    window=$(xdotool search --onlyvisible --pid "$1" --name '^Harmodex$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] || ! kill -0 "$1" 2>/dev/null
}
wait_for_window() {
    window=
    window_error=
    wait_until "${3:-$patience}" window_or_end "$1" || true
    [ -n "$window" ] && return 0
    if ! kill -0 "$1" 2>/dev/null; then
        window_error="the program ended before showing its window: $(tail -n 20 "$2")"
    else
        window_error="no window named Harmodex appeared within ${3:-$patience} s"
    fi
    return 1
}
