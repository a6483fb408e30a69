#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the package that deb_test.sh built on this machine with apt-get, starts the installed
# program through its desktop entry's command on a private X server, sees its window, closes it,
# hears it play with the system's sound sets hidden, and removes the package again, together with
# any package apt-get pulled in for it, so that the machine is left as it was. Skips (status 77) when it is not root or Harmodex is installed already.
# Usage: system_install_test.sh <folder with the .deb> <work dir> <project version>
set -euo pipefail
deb_dir=$1
work=$2
version=$3
app=example.harmodex.Harmodex

skip() {
    echo "SKIPPED: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "installing the package needs root (the CI runs the tests as root)"
status=$(dpkg-query -W -f='${db:Status-Status}' harmodex 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = not-installed ] ||
    skip "a harmodex package is on this machine already ($status); it is left alone"
[ ! -e /usr/bin/harmodex ] || skip "/usr/bin/harmodex exists already; it is left alone"

rm -rf "$work" && mkdir -p "$work"
cd "$work"

fail() {
    echo "system install: $*" >&2
    exit 1
}

deb=$deb_dir/harmodex_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package $deb; deb_test.sh builds it"

export DEBIAN_FRONTEND=noninteractive
apt=(apt-get -y -q -o DPkg::Lock::Timeout=60 --no-install-recommends)

# What apt-get would install for the package, so that exactly that is removed afterwards. An
# upgrade of a package already here could not be undone, so the test does not go on then.
"${apt[@]}" -s install "$deb" >simulate.log 2>&1 || { cat simulate.log >&2; fail "apt-get cannot install the package"; }
upgrades=$(awk '/^Inst [^ ]+ \[/ { print $2 }' simulate.log | tr '\n' ' ')
[ -z "$upgrades" ] || skip "installing would upgrade $upgrades; the machine is left alone"
pulled_in=$(awk '/^Inst / && $2 != "harmodex" { print $2 }' simulate.log | tr '\n' ' ')

# shellcheck source=tests/support/desktop_session.sh
. "$(dirname "$0")/../support/desktop_session.sh"
installed=0
remove_package() {
    [ "$installed" -eq 1 ] || return 0
    installed=0
    # shellcheck disable=SC2086 # one word a package
    "${apt[@]}" purge harmodex $pulled_in >purge.log 2>&1 || { cat purge.log >&2; return 1; }
}
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    remove_package || echo "system install: removing the package failed; remove harmodex by hand" >&2
}
trap cleanup EXIT
# So that a stopped test still removes the package.
trap 'exit 1' INT TERM HUP

installed=1
"${apt[@]}" install "$deb" >install.log 2>&1 || { cat install.log >&2; fail "apt-get install failed"; }
[ -n "$pulled_in" ] && echo "system install: apt-get pulled in $pulled_in"

export HOME=$work/home
mkdir -p "$HOME"
start_desktop_session "$work" system 640x480x24 || fail "no desktop session"

# Start the program as the desktop's menu does: the desktop entry's command, found on the PATH.
desktop=/usr/share/applications/$app.desktop
[ -f "$desktop" ] || fail "$desktop is not installed"
command=$(sed -n 's/^Exec=//p' "$desktop")
[ "$(PATH=/usr/bin:/bin command -v "$command")" = /usr/bin/harmodex ] ||
    fail "the desktop entry's command '$command' is not the installed /usr/bin/harmodex"
PATH=/usr/bin:/bin "$command" >program.log 2>&1 &
program=$!
pids+=($program)

window=$(timeout "$patience" xdotool search --sync --onlyvisible --name '^Harmodex$' 2>/dev/null | head -n 1 || true)
if [ -z "$window" ]; then
    kill -0 "$program" 2>/dev/null || fail "the program ended before showing its window: $(tail -n 20 program.log)"
    fail "no window named Harmodex appeared within $patience s"
fi
[ "$(readlink "/proc/$program/exe")" = /usr/bin/harmodex ] || fail "the window is not the installed program's"
echo "system install: the installed program shows its window $window"

# The window carries the embedded 32 px icon for the title bar and the task list.
xprop -id "$window" _NET_WM_ICON >icon.txt
grep -q 'Icon (32 x 32)' icon.txt || fail "the window has no 32 x 32 icon: $(head -n 1 icon.txt)"
# X11 desktops find the window's desktop entry, and with it the launcher's icon, by its class.
wm_class=$(xprop -id "$window" WM_CLASS | sed -n 's/.*", "\(.*\)"$/\1/p')
startup_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ "$wm_class" = "$startup_class" ] ||
    fail "the window's class is '$wm_class', the desktop entry's StartupWMClass '$startup_class'"

close_window "$window" "$program"
[ -n "$status" ] || fail "the program did not end after its window was closed"
[ "$status" -eq 0 ] || fail "the program ended with status $status: $(tail -n 20 program.log)"

# With no General MIDI set on the machine, as the package no longer needs one, the program plays
# the piano it carries: its own mount namespace hides the system's sets. With the piano hidden
# too, it finds nothing, so the sound came from the copy.
hidden_sets() {
    unshare --mount sh -c 'for dir in /usr/share/sounds /usr/share/soundfonts "$@"; do
            [ ! -d "$dir" ] || mount -t tmpfs none "$dir" || exit 1
        done && exec /usr/bin/harmodex' sh "$@"
}
press_play() {
    parec -d system.monitor --raw --format=s16le --rate=44100 --channels=2 >"$1" 2>parec.log &
    recorder=$!
    pids+=($recorder)
    wait_until "$patience" test -s "$1" || fail "the sink's monitor recorded nothing: $(cat parec.log)"
    xdotool mousemove --window "$window" 58 123 click 1
}
piano_alone() {
    [ -f /usr/share/harmodex/FluidR3_GM-piano.sf2 ] || fail "the package carries no piano"
    hidden_sets >alone.log 2>&1 &
    program=$!
    pids+=($program)
    wait_for_window "$program" alone.log || fail "with the system's sets hidden: $window_error"
    press_play alone.raw
    peak=0
    heard() { peak=$(peak_of alone.raw) && [ "$peak" -gt 300 ]; }
    wait_until "$patience" heard || true
    kill "$recorder" 2>/dev/null || true
    echo "system install: with only the package's piano, peak sample after play: $peak of 32767"
    [ "$peak" -gt 300 ] || fail "with only the package's piano play made no sound: $(cat alone.log)"
    close_window "$window" "$program"
    [ "$status" = 0 ] || fail "with only the package's piano the program ended with status '$status'"

    hidden_sets /usr/share/harmodex >none.log 2>&1 &
    program=$!
    pids+=($program)
    wait_for_window "$program" none.log || fail "with no sound set: $window_error"
    press_play none.raw
    said() { grep -q 'no readable General MIDI sound set' none.log; }
    wait_until "$patience" said || fail "with the piano hidden as well, the program did not say it has no sound set: $(cat none.log)"
    kill "$recorder" 2>/dev/null || true
    close_window "$window" "$program"
    [ "$status" = 0 ] || fail "with no sound set the program ended with status '$status'"
}
if unshare --mount sh -c 'mount -t tmpfs none /usr/share/sounds' 2>namespace.log; then
    piano_alone
else
    echo "system install: SKIPPED the piano alone: no mount namespace here: $(cat namespace.log)"
fi

remove_package || fail "apt-get purge failed"
[ ! -e /usr/bin/harmodex ] || fail "/usr/bin/harmodex is left after removing the package"
[ ! -e "$desktop" ] || fail "$desktop is left after removing the package"
for pkg in harmodex $pulled_in; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
    [ -z "$status" ] || [ "$status" = not-installed ] || fail "$pkg is still $status"
done
echo "system install: passed"
