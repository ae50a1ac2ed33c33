#!/usr/bin/env bash
# Measures the metronome against the music through the real output path: a private PulseAudio
# server whose only (so default) output is a null sink, its monitor recorded with parecord while
# editor_metronome_listen plays a three-minute song in the chart editor's player and in the stems
# studio's, then measure-metronome.py reports each recording. Takes about seven minutes, in real
# time. Needs pulseaudio, parecord and python3; no sound card and no display.
# Usage: tests/editor/listen/measure-metronome.sh [build-dir] [sink-rate] [players...]
#   build-dir defaults to build, sink-rate to 44100, players to "editor stems".
# Exits with 1 when a player's clicks were not all within 10 ms of their beats.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
rate=${2:-44100}
players=("${@:3}")
[ ${#players[@]} -gt 0 ] || players=(editor stems)
program="$build/tests/editor/editor_metronome_listen"
[ -x "$program" ] || { echo "build editor_metronome_listen first: $program is missing" >&2; exit 2; }

work=$(mktemp -d)
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A server of our own leaves the user's sound alone; HOME and the runtime folder keep its state
# out of theirs.
socket="$work/pulse.sock"
HOME="$work" XDG_RUNTIME_DIR="$work" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --log-target=stderr --log-level=error \
    --load="module-null-sink sink_name=brisola_null rate=$rate" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$socket" &
server=$!
for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.1; done
[ -S "$socket" ] || { echo "the PulseAudio server did not start" >&2; exit 2; }
export PULSE_SERVER="unix:$socket"

status=0
for player in "${players[@]}"; do
    parecord --device=brisola_null.monitor --format=float32le --rate="$rate" --channels=2 \
        --file-format=wav "$work/$player.wav" &
    recorder=$!
    sleep 0.5 # the recorder is listening before the first beat
    "$program" "$player" "$work/$player" >"$work/$player.log"
    kill -INT "$recorder"
    wait "$recorder" || true
    python3 "$here/measure-metronome.py" "$work/$player.wav" "$work/$player.log" || status=1
done
exit $status
