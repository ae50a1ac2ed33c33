#!/usr/bin/env bash
# How soon a mute, an unmute, a key change and a seek are heard, in the practice player and the
# stems player on the sound card: a private PulseAudio server whose default output is a null sink
# at 48 kHz, its monitor recorded with the arrival time of each piece (measure-change-latency.py),
# while playback_change_listen plays a tone and calls each change four times. Not a test.
# Usage: [LOAD=1] tests/editor/listen/measure-change-latency.sh [build-dir]
#   LOAD=1 keeps every processor busy with stress-ng meanwhile.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
listen="$build/bench/playback/playback_change_listen"
[ -x "$listen" ] || { echo "build playback_change_listen in $build first" >&2; exit 2; }
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
socket="$work/pulse/native"
mkdir -p "$work/pulse"
HOME="$work/pulse" XDG_RUNTIME_DIR="$work/pulse" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --log-target=stderr --log-level=error \
    --load="module-null-sink sink_name=listen_null rate=48000" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$socket" 2>"$work/pulse.log" &
pids+=($!)
for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.1; done
export PULSE_SERVER="unix:$socket"
pactl set-default-sink listen_null
if [ -n "${LOAD:-}" ]; then
    setsid stress-ng --cpu "$(nproc)" --quiet &
    pids+=($!)
fi
for player in practice stems; do
    python3 "$here/measure-change-latency.py" record listen_null.monitor "$work/$player.raw" "$work/$player.times" &
    recorder=$!
    sleep 1
    "$listen" "$player" "$work" >"$work/$player.log"
    sleep 1
    kill -TERM "$recorder"
    wait "$recorder" || true
    echo "$player player (uptime: $(uptime | sed 's/.*load/load/')):"
    python3 "$here/measure-change-latency.py" measure "$work/$player.raw" "$work/$player.times" "$work/$player.log" |
        grep -v ' called at '
done
