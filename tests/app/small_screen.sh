#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Opens the real program under a window manager on small screens: on 800 x 600 at twice the
# pixel density the designed position would put the buttons off screen, so the whole framed
# window must lie just inside the screen; on 640 x 480 at 1:1 it fits and opens where designed.
# Leaves a screenshot of each screen in the work dir.
# Usage: small_screen.sh <program> <source dir> <work dir>
set -euo pipefail
program=$1
top=$2
work=$3

if [ -z "${SMALL_SCREEN_CASE:-}" ]; then
    rm -rf "$work" && mkdir -p "$work"
    status=0
    for screen in 800x600:2 640x480:1; do
        export SMALL_SCREEN_CASE=$screen
        "$0" "$@" || status=1
    done
    exit "$status"
fi

size=${SMALL_SCREEN_CASE%:*}
scale=${SMALL_SCREEN_CASE#*:}
screen_w=${size%x*}
screen_h=${size#*x}
name=${size}-scale$scale
case_dir=$work/$name
mkdir -p "$case_dir"
cd "$case_dir"

fail() {
    echo "small screen $name: $*" >&2
    import -window root "$case_dir/shot.png" 2>/dev/null || true
    echo "small screen $name: screenshot: $case_dir/shot.png" >&2
    exit 1
}

# shellcheck source=tests/support/desktop_session.sh
. "$top/tests/support/desktop_session.sh"
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
start_desktop_session "$case_dir" small "${size}x24" || fail "no desktop session"

QT_SCALE_FACTOR=$scale "$program" >program.log 2>&1 &
app=$!
pids+=($app)

wait_for_window "$app" program.log || fail "$window_error"

# The framed window's outer edges in screen pixels: left, top, right, bottom (exclusive).
outer() {
    local info extents
    info=$(xwininfo -id "$window") || return 1
    extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
    [ -n "$extents" ] || return 1
    awk -F: -v e="$extents" '
        /Absolute upper-left X/ { x = $2 } /Absolute upper-left Y/ { y = $2 }
        /^ *Width/ { w = $2 } /^ *Height/ { h = $2 }
        END { split(e, f, ","); print x - f[1], y - f[3], x + w + f[2], y + h + f[4] }' <<<"$info"
}

# The window manager frames the window, then the program may move it: wait for where it settles.
if [ "$scale" = 1 ]; then
    wanted() { [ "$1" -eq 245 ] && [ "$2" -eq 183 ]; }
    what="its outer top left at 245, 183"
else
    # Wholly on the screen and moved no further than needed: touching its right and bottom edge.
    wanted() {
        [ "$1" -ge 0 ] && [ "$2" -ge 0 ] && [ "$3" -le "$screen_w" ] && [ "$4" -le "$screen_h" ] &&
            [ "$3" -ge $((screen_w - 3)) ] && [ "$4" -ge $((screen_h - 3)) ]
    }
    what="wholly inside ${screen_w}x$screen_h, at its right and bottom edge"
fi
edges=
# shellcheck disable=SC2086
settled() { edges=$(outer || true) && [ -n "$edges" ] && wanted $edges; }
wait_until "$patience" settled || true
import -window root "$case_dir/shot.png"
# shellcheck disable=SC2086
[ -n "$edges" ] && wanted $edges || fail "the window is not $what: outer edges (l t r b) '$edges'"
echo "small screen $name: outer edges (l t r b) $edges"

close_window "$window" "$app"
[ "$status" = 0 ] || fail "the program ended with status '$status'"
echo "small screen $name: passed"
