#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Dropouts of the synthesizer's sound on a private sound server's null sink, over PRESSES presses
# (default 60) of C major, B major seventh and D sharp ninth in turn, on PulseAudio and then on
# PipeWire's PulseAudio server (SERVERS="pulseaudio pipewire"), each in three conditions: idle,
# every core busy (a busy thread per core) and every core busy twice over (two per core). Each
# line gives the presses with a dropout, the buffer the stream ended with and the median press
# to sound. Further arguments go to harmodex_dropouts, such as --driver alsa, --period FRAMES,
# --periods N or --no-realtime, to try other settings.
# Usage: bench/dropouts.sh [build dir, default build/bench] [harmodex_dropouts arguments]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build/bench}" && pwd)
shift || true
presses=${PRESSES:-60}
dropouts=$build/bench/harmodex_dropouts
[ -x "$dropouts" ] || { echo "dropouts.sh: $dropouts is missing; build the bench preset first" >&2; exit 1; }
status=0
for server in ${SERVERS:-pulseaudio pipewire}; do
    for load in 0 1 2; do
        HARMODEX_SOUND_SERVER=$server "$dropouts" "$presses" --load "$load" "$@" |
            tail -n 1 || status=1
    done
done
exit $status
