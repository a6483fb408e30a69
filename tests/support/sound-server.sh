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
    # ready <what> <command...>: waits until the command succeeds; ends the server when it
    # never does.
    ready() {
        local what=$1 end=$((SECONDS + patience))
        shift
        until timeout 30 "$@" >/dev/null 2>&1; do
            if [ "$SECONDS" -ge "$end" ]; then
                echo "sound-server.sh: $what did not answer within $patience s" >&2
                kill -- -$$
            fi
            sleep 0.05
        done
    }
    patience=${HARMODEX_PATIENCE:-120}
    # Each part connects to the one before it only as it starts: the session manager ends at
    # once when PipeWire is not yet there, and PipeWire's PulseAudio server then answers every
    # request for the default sink with "Not supported" and links no stream to any sink. A busy
    # machine makes that order likely, so each part starts once the one before it answers.
    # The session manager needs a session bus.
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
    dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" &
    ready "the session bus" test -S "$XDG_RUNTIME_DIR/bus"
    pipewire &
    ready "PipeWire" pw-cli info 0
    wireplumber &
    # Ready once it has made the metadata that holds the default sink.
    ready "the session manager" sh -c 'pw-metadata -n default | grep -q metadata'
    pipewire-pulse &
    ready "PipeWire's PulseAudio server" pactl info
    pactl load-module module-null-sink "sink_name=$sink" >/dev/null ||
        { echo "sound-server.sh: no null sink" >&2; kill -- -$$; }
    ready "the null sink" pactl set-default-sink "$sink"
    # A part that ends takes the rest with it, so that no client finds half a server.
    wait -n
    echo "sound-server.sh: a part of the server ended" >&2
    kill -- -$$
    ;;
*)
    echo "sound-server.sh: no server named '$server'" >&2
    exit 2
    ;;
esac
