#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command (a web test in WebKit) under a private X server and a private sound server with
# a null sink, which WebKit's MiniBrowser needs to show a window and to play; ends both after.
#   in_session.sh COMMAND...
set -u
top=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/support/desktop_session.sh
. "$top/tests/support/desktop_session.sh"
work=$(mktemp -d)
end_session() {
    for pid in "${pids[@]}"; do
        kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null
    done
    wait 2>/dev/null
    rm -rf "$work"
}
child=
trap end_session EXIT
# A time-out's signal ends the command and the servers with it.
trap '[ -n "$child" ] && kill "$child"; exit 143' TERM INT
start_x "$work" 1024x768x24 || exit 1
start_sound_server "$work" web || exit 1
export PULSE_SINK=web
"$@" &
child=$!
wait "$child"
