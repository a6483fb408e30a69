#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the real program on a private X server and session bus with the accessibility bus
# running, and reads it over AT-SPI as a screen reader does (atspi_check.py).
# Usage: accessibility.sh <program> <source dir> <work dir>
set -euo pipefail
program=$1
top=$2
work=$3

if [ -z "${A11Y_INSIDE_X:-}" ]; then
    rm -rf "$work" && mkdir -p "$work"
    export A11Y_INSIDE_X=1
    exec dbus-run-session -- "$0" "$@"
fi
cd "$work"

fail() {
    echo "accessibility: $*" >&2
    import -window root "$work/shot.png" 2>/dev/null && echo "accessibility: screenshot: $work/shot.png" >&2
    exit 1
}

# shellcheck source=tests/support/desktop_session.sh
. "$top/tests/support/desktop_session.sh"
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
start_desktop_session "$work" a11y 640x480x24 || fail "no desktop session"

# The accessibility bus, started by the session bus on the first request for its address.
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.a11y.Bus.GetAddress >bus.txt || fail "no accessibility bus"

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 LANG=C.UTF-8 "$program" >program.log 2>&1 &
app=$!
pids+=($app)

wait_for_window "$app" program.log || fail "$window_error"

# Debian's own Python, which has the AT-SPI bindings of the package.
timeout $((patience * 4)) /usr/bin/python3 "$top/tests/app/atspi_check.py" "$window" || fail "the screen reader's view is wrong"

close_window "$window" "$app"
[ "$status" = 0 ] || fail "the program ended with status '$status'"
echo "accessibility: passed"
