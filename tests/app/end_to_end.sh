#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the real program on a private X server with a window manager and a private PulseAudio
# server with a null sink, and uses it as a person would: looks at the window, types into the
# chord list, presses play and listens, closes the window. Then starts it with the README's run
# command, which runs the release build.
# Usage: end_to_end.sh <program> <source dir> <work dir>
set -euo pipefail
program_file=$1
top=$2
work=$3
rm -rf "$work" && mkdir -p "$work"
cd "$work"

fail() {
    echo "end-to-end: $*" >&2
    [ -f shot.png ] && echo "end-to-end: last screenshot: $work/shot.png" >&2
    exit 1
}

trap 'fail "command failed at line $LINENO: $BASH_COMMAND"' ERR

# shellcheck source=tests/support/desktop_session.sh
. "$top/tests/support/desktop_session.sh"
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
start_desktop_session "$work" e2e 640x480x24 || fail "no desktop session"

"$program_file" >program.log 2>&1 &
program=$!
pids+=($program)
wait_for_window "$program" program.log || fail "$window_error"

geometry() { xwininfo -id "$window" | awk -v k="$1" -F: '$1 ~ k { gsub(/ /, "", $2); print $2 }'; }
left=$(geometry 'Absolute upper-left X')
top_y=$(geometry 'Absolute upper-left Y')
width=$(geometry 'Width')
height=$(geometry 'Height')
[ "$width"x"$height" = 246x136 ] || fail "client area is ${width}x${height}, not 246x136"

shot() { import -window root shot.png; }
pixel() { convert shot.png -format '%[hex:p{'"$((left + $1)),$((top_y + $2))"'}]' info: | cut -c1-6; }

# What is wrong with the picture, if anything: the centres of the marker boxes that the chord
# has, and of some that it has not.
picture_wrong() {
    local reds=$1 others=$2 xy
    shot
    for xy in $reds; do
        [ "$(pixel "${xy%,*}" "${xy#*,}")" = FF0000 ] || { echo "no red disc at $xy"; return; }
    done
    for xy in $others; do
        [ "$(pixel "${xy%,*}" "${xy#*,}")" != FF0000 ] || { echo "red disc at $xy"; return; }
    done
    [ "$(pixel 0 0)" = FFFF00 ] || echo "the picture's margin is not yellow"
}

# The window may not have drawn yet: looks again until it has.
expect_picture() {
    local what=$1 wrong
    picture_right() { wrong=$(picture_wrong "$1" "$2") && [ -z "$wrong" ]; }
    wait_until "$patience" picture_right "$2" "$3" || fail "$what: $wrong"
}

expect_picture "C major at start" "9,75 41,75 73,75" "33,45 97,45"

# The root list has the focus; Tab to the chord list and type "m7": C minor seventh, C E♭ G B♭.
xdotool windowactivate --sync "$window"
xdotool key --delay 50 Tab
xdotool type --delay 50 "m7"
expect_picture "C m7 typed into the chord list" "9,75 33,45 73,75 97,45" "41,75"

# Play, and listen on the sink's monitor until the chord is heard.
parec -d e2e.monitor --raw --format=s16le --rate=44100 --channels=2 >sound.raw 2>parec.log &
recorder=$!
pids+=($recorder)
wait_until "$patience" test -s sound.raw || fail "the sink's monitor recorded nothing: $(cat parec.log)"
xdotool mousemove --window "$window" 58 123 click 1
peak=0
heard() { peak=$(peak_of sound.raw) && [ "$peak" -gt 300 ]; }
wait_until "$patience" heard || true
kill "$recorder" 2>/dev/null || true
wait "$recorder" 2>/dev/null || true
echo "end-to-end: peak sample after pressing play: $peak of 32767"
[ "$peak" -gt 300 ] || fail "pressing play made no sound within $patience s (peak $peak)"
expect_picture "C m7 after playing" "9,75 33,45 73,75 97,45" "41,75"

# Close the window as a person does; the program must end by itself with status 0.
close_window "$window" "$program"
[ -n "$status" ] || fail "the program did not end after its window was closed"
[ "$status" -eq 0 ] || fail "the program ended with status $status"

# The program ignores its command line: Qt must not see it either, or this would abort.
"$program_file" -platform nosuchplatform -style nosuchstyle >ignored.log 2>&1 &
program=$!
pids+=($program)
wait_for_window "$program" ignored.log || fail "with arguments: $window_error"
close_window "$window" "$program"
[ "$status" = 0 ] || fail "with arguments the program ended with status '$status'"

# The README's run command builds the release build if needed and starts it; it execs the
# program, so the window carries the command's process id.
"$top/scripts/run.sh" >run.log 2>&1 &
program=$!
pids+=($program)
wait_for_window "$program" run.log 600 || fail "the run command: $window_error"
close_window "$window" "$program"
[ "$status" = 0 ] || fail "started by the run command the program ended with status '$status'"
echo "end-to-end: passed"
