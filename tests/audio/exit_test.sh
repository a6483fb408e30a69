#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The real program, closed as a person closes it, whatever the audio server does: hung
# (stopped with SIGSTOP) after a press, gone after a press, or a server address that accepts and
# never answers. Each time the program must end within a few seconds. Without any audio, or
# without a sound set, Play says so on the terminal once; with both, the terminal stays quiet.
# Usage: exit_test.sh <program> <source dir> <work dir>
set -euo pipefail
program=$1
top=$2
work=$3
rm -rf "$work" && mkdir -p "$work"
cd "$work"

fail() {
    echo "exit test: $*" >&2
    exit 1
}

# shellcheck source=tests/support/desktop_session.sh
. "$top/tests/support/desktop_session.sh"
cleanup() {
    local p
    [ -z "${sound_server:-}" ] || kill -CONT -- "-$sound_server" 2>/dev/null || true
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT
start_desktop_session "$work" exit 640x480x24 || fail "no desktop session"
# The server's processes as one: PipeWire's are three.
server=-$sound_server

# start <log>: starts the program and waits for its window; sets "pid" and "window".
start() {
    "$program" >"$1" 2>&1 &
    pid=$!
    pids+=("$pid")
    wait_for_window "$pid" "$1" || fail "$window_error"
}

play() { xdotool mousemove --window "$window" 58 123 click 1; }

streaming() { pactl list short sink-inputs 2>/dev/null | grep -q .; }
# Waits for the program's audio stream on the server.
wait_for_stream() {
    wait_until "$patience" streaming || fail "$1: pressing play opened no audio stream"
}

# Closes the window and expects the program to end within 5 s; prints how long it took.
expect_quick_exit() {
    local start end _
    start=$(date +%s%N)
    wmctrl -i -c "$window"
    wait_until 5 eval "! kill -0 $pid 2>/dev/null" ||
        fail "$1: the program still ran 5 s after its window closed"
    end=$(date +%s%N)
    local status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "$1: the program ended with status $status"
    echo "exit test: $1: ended $(((end - start) / 1000000)) ms after the close"
}

# Normal operation: a press, a sound, a close, and nothing on the terminal.
start normal.log
play
wait_for_stream "normal"
expect_quick_exit "normal"
[ ! -s normal.log ] || fail "normal operation wrote to the terminal: $(head -n 5 normal.log)"

# The server hangs while the stream is open.
start hung.log
play
wait_for_stream "hung server"
kill -STOP -- "$server"
play
expect_quick_exit "server stopped with SIGSTOP"
kill -CONT -- "$server"

# An address that takes the connection and never answers.
python3 -c '
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(8)
print(s.getsockname()[1], flush=True)
held = []
end = time.time() + 120
while time.time() < end:
    s.settimeout(1)
    try:
        held.append(s.accept())
        open("accepted", "a").write("1\n")
    except socket.timeout:
        pass
' >port &
pids+=($!)
wait_until "$patience" grep -q . port || true
port=$(cat port)
[ -n "$port" ] || fail "no silent server to connect to"
PULSE_SERVER=tcp:127.0.0.1:$port start silent.log
play
wait_until "$patience" test -s accepted || fail "the press did not try the silent server"
PULSE_SERVER=tcp:127.0.0.1:$port expect_quick_exit "server that never answers"

# The server goes away while the stream is open.
start gone.log
play
wait_for_stream "gone server"
kill -KILL -- "$server"
expect_quick_exit "server gone"

# No audio at all: one line, however often Play is pressed.
PULSE_SERVER=unix:/nonexistent/pulse/native start none.log
for _ in 1 2 3; do play; done
wait_until "$patience" grep -q . none.log || true
play
expect_quick_exit "no audio"
[ "$(cat none.log)" = "harmodex: no audio output (PulseAudio, ALSA): Play stays silent until one is available" ] ||
    fail "without audio the terminal got: $(head -n 12 none.log)"
# No sound set to be found, or one that will not load: the window works, Play is silent, and the
# terminal says once which files were tried and where a set comes from.
printf 'not a sound set\n' >broken.sf2
for sets in "/nonexistent/a.sf2:/nonexistent/b.sf3" "$PWD/broken.sf2"; do
    HARMODEX_SOUND_FONTS=$sets start sets.log
    play
    wait_until 10 grep -q . sets.log || true
    play
    expect_quick_exit "sound sets $sets"
    tried=${sets//:/, }
    [ "$(cat sets.log)" = "harmodex: no readable General MIDI sound set (tried $tried): Play stays silent until one is installed, such as Debian's fluid-soundfont-gm" ] ||
        fail "with the sound sets $sets the terminal got: $(head -n 12 sets.log)"
done
echo "exit test: passed"
