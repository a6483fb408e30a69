#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Dropouts and latency of the synthesizer on a private sound server's null sink, over PRESSES
# presses (default 200) of C major, B major seventh and D sharp ninth in turn: idle, then with a
# busy thread on every core, through FluidSynth's PulseAudio driver and then its ALSA driver
# (through ALSA's PulseAudio plugin); on PulseAudio, then on PipeWire's PulseAudio server
# (SERVERS="pulseaudio pipewire"). Further arguments go to harmodex_dropouts, such as
# --period FRAMES, --periods N or --no-realtime, to try other settings.
# Usage: bench/dropouts.sh [build dir, default build/bench] [harmodex_dropouts arguments]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$top/build/bench}" && pwd)
shift || true
presses=${PRESSES:-200}
dropouts=$build/bench/harmodex_dropouts
[ -x "$dropouts" ] || { echo "dropouts.sh: $dropouts is missing; build the bench preset first" >&2; exit 1; }
status=0
for server in ${SERVERS:-pulseaudio pipewire}; do
    for driver in pulseaudio alsa; do
        for load in "" --load; do
            HARMODEX_SOUND_SERVER=$server "$dropouts" "$presses" --driver "$driver" $load "$@" |
                tail -n 1 || status=1
        done
    done
done
exit $status
