#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Started where there is no display to open, the program says so in one line and ends with
# status 1, instead of Qt's advice to reinstall and an abort.
# Usage: no_display.sh <program> <work dir>
set -euo pipefail
program=$1
work=$2
rm -rf "$work" && mkdir -p "$work"
cd "$work"

failed=0
# expect_no_display <what> <env arguments...>
expect_no_display() {
    local what=$1 status=0
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" XDG_RUNTIME_DIR="$work" \
        timeout 60 "$program" >out.txt 2>err.txt </dev/null || status=$?
    if [ "$status" -ne 1 ]; then
        echo "no display: $what: status $status, not 1; it said: $(head -c 600 err.txt)" >&2
        failed=1
    elif [ "$(cat err.txt)" != "harmodex: cannot open the display" ] || [ -s out.txt ]; then
        echo "no display: $what: not the one line; it said:" >&2
        cat out.txt err.txt >&2
        failed=1
    fi
}

expect_no_display "no display named"
expect_no_display "X asked for by name" QT_QPA_PLATFORM=xcb
expect_no_display "Wayland asked for by name" QT_QPA_PLATFORM=wayland
# A display is named, but no server answers there.
expect_no_display "no X server" DISPLAY=:64999
expect_no_display "no Wayland server" WAYLAND_DISPLAY=no-such-wayland QT_QPA_PLATFORM=wayland

[ "$failed" -eq 0 ] || exit 1
echo "no display: passed"
