#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes docs/screenshot.png, the picture the README and the AppStream metainfo show: the real
# program's window at start, at a device pixel ratio of 2 so that it stays sharp on HiDPI
# screens, on a private X server with a window manager, cropped to the window's client area.
# Usage: packaging/take-screenshot.sh [program]   (default: build/release/app/harmodex)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=$(realpath "${1:-$top/build/release/app/harmodex}")

if [ -z "${SCREENSHOT_INSIDE_X:-}" ]; then
    export SCREENSHOT_INSIDE_X=1
    exec xvfb-run -a -s "-screen 0 1280x960x24 -nolisten tcp" "$0" "$program"
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5
QT_SCALE_FACTOR=2 "$program" >"$work/program.log" 2>&1 &
pids+=($!)
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Harmodex$' | head -n 1)
sleep 1

geometry() { xwininfo -id "$window" | awk -v k="$1" -F: '$1 ~ k { gsub(/ /, "", $2); print $2 }'; }
crop=$(geometry Width)x$(geometry Height)+$(geometry 'Absolute upper-left X')+$(geometry 'Absolute upper-left Y')
import -window root -crop "$crop" +repage -strip "$top/docs/screenshot.png"
echo "take-screenshot: docs/screenshot.png, $crop"
