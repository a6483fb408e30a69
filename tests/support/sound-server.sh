#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A private sound server with a null sink, for as long as this runs, found by its clients
# through $XDG_RUNTIME_DIR: PulseAudio itself, or PipeWire with its PulseAudio server and session
# manager, as Debian's and Ubuntu's desktops run it. Start it as a process group of its own
# (setsid): a signal to the group then reaches every part, as a crash or a hang would.
#   sound-server.sh pulseaudio|pipewire SINK
# Its log goes to standard error. Ready once the sink is listed (sound_server_ready).
set -u
server=$1
sink=$2
: "${XDG_RUNTIME_DIR:?the private runtime folder}"

case $server in
pulseaudio)
    # Shared memory as on a desktop: without it every buffer passes the server's main thread,
    # which a busy machine delays into dropouts that no desktop has.
    exec pulseaudio -n --daemonize=no --exit-idle-time=-1 \
        --load="module-null-sink sink_name=$sink" --load=module-native-protocol-unix
    ;;
pipewire)
    # Its state and settings stay in the runtime folder too, away from the user's own.
    export XDG_STATE_HOME="$XDG_RUNTIME_DIR/state" XDG_CONFIG_HOME="$XDG_RUNTIME_DIR/config"
    unset PIPEWIRE_REMOTE PULSE_SERVER
    trap 'trap - TERM; kill -- -$$' TERM
    # The session manager, which links each stream to the sink, needs a session bus.
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
    dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" &
    for _ in $(seq 200); do
        [ -S "$XDG_RUNTIME_DIR/bus" ] && break
        sleep 0.05
    done
    pipewire &
    wireplumber &
    pipewire-pulse &
    for _ in $(seq 400); do
        if pactl info >/dev/null 2>&1; then
            pactl load-module module-null-sink "sink_name=$sink" >/dev/null &&
                pactl set-default-sink "$sink" && break
        fi
        sleep 0.05
    done
    wait
    ;;
*)
    echo "sound-server.sh: no server named '$server'" >&2
    exit 2
    ;;
esac
