#!/usr/bin/env bash
# Measures the metronome against the music in the real application, as a user hears it: a song
# rendered from MIDI with fluidsynth, analysed and separated by the local engine (BZServer), placed
# in the library of a new home; the application (preview mode) under its own Xvfb plays it in the
# chart editor and then in the stems studio (stems panned right, the metronome left) into the
# default output of a private PulseAudio server, a null sink whose monitor parecord records;
# measure-metronome-app.py then puts each click against its beat in the tempo file. Not a test:
# it clicks at fixed places of a 1440x900 window, so a moved control needs its place here changed.
# Takes the song's length twice, in real time, and about a minute per minute of song to measure.
# Needs pulseaudio, parecord, pactl, Xvfb, xdotool, fluidsynth with a General MIDI sound font,
# ffmpeg and python3.
# Usage: [KEEP_WORK=1] tests/editor/listen/measure-metronome-app.sh [build-dir] [sink-rate] [bars]
#   build-dir defaults to build (with the app and BZServer built), sink-rate to 44100, bars to 75
#   (three minutes at 100 BPM); KEEP_WORK keeps the recordings and the library folder.
# Exits with 1 when a player's clicks were not all within 10 ms of their beats.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=$(cd "${1:-build}" && pwd)
rate=${2:-44100}
bars=${3:-75}
app="$build/src/app/brisola"
[ -x "$app" ] && [ -x "$build/analysis-engine/BZServer" ] || { echo "build the app and BZServer in $build first" >&2; exit 2; }
font=$(ls /usr/share/sounds/sf2/FluidR3_GM.sf2 /usr/share/sounds/sf2/*.sf2 2>/dev/null | head -1)
[ -n "$font" ] || { echo "no General MIDI sound font in /usr/share/sounds/sf2" >&2; exit 2; }

work=$(mktemp -d)
pids=()
cleanup() {
    local status=$? # what the measurement says, not how the helpers ended
    set +e
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
    if [ -n "${KEEP_WORK:-}" ]; then echo "kept $work" >&2; else rm -rf "$work"; fi
    exit $status
}
trap cleanup EXIT
# Each in a session of its own: the engine ends its whole process group when it is stopped.
start() { setsid "$@" & pids+=($!); }

# The song, and what the engine makes of it: the tempo file, the chart and the stems.
title="Metronome Groove"
python3 "$here/measure-metronome-app.py" song "$bars" 100 "$work/song.mid"
fluidsynth -ni -g 0.8 -r 44100 -F "$work/$title.wav" "$font" "$work/song.mid" >/dev/null 2>&1
mkdir -p "$work/engine"
"$root/analysis-engine/install.sh" "$work/engine" "$build" >/dev/null
port=$((20000 + RANDOM % 20000))
token=$(head -c 16 /dev/urandom | od -An -tx1 | tr -d ' \n')
BZ_AUTH_TOKEN=$token BRISOLA_ENGINE_PORT=$port BRISOLA_MODELS_DIR="$work/engine/models" \
    BRISOLA_ENGINE_WORK_DIR="$work/engine" start "$work/engine/scripts/BZRunServer.sh" 2>"$work/engine.log"
for _ in $(seq 100); do curl -s "http://127.0.0.1:$port/" >/dev/null && break; sleep 0.1; done
ask() { curl -sf -H "X-BZ-Token: $token" -F "job_id=$1" -F "title=$title" -F "audio=@$work/$title.wav" \
    "http://127.0.0.1:$port/api/$2" >/dev/null; }
ask aaaaaaaaaaaaaaaa render
ask bbbbbbbbbbbbbbbb stems
home="$work/home"
folder="$home/.local/share/Brisola/Library/$title"
mkdir -p "$folder/Stems" "$home/run"
chmod 700 "$home/run"
jobs="$work/engine/jobs"
cp "$work/$title.wav" "$folder/"
cp "$jobs/aaaaaaaaaaaaaaaa/metro.json" "$folder/$title Metro.json"
cp "$jobs/aaaaaaaaaaaaaaaa/chords.txt" "$folder/$title Chords.txt"
cp "$jobs/aaaaaaaaaaaaaaaa/chart.mscx" "$folder/$title.mscx"
cp "$jobs/aaaaaaaaaaaaaaaa/chart.pdf" "$folder/$title.pdf"
cp "$jobs/bbbbbbbbbbbbbbbb/"{vocals,drums,bass,other}.wav "$folder/Stems/"

# The sound server: its default output a null sink at the given rate, never suspended.
socket="$work/pulse/native"
mkdir -p "$work/pulse"
HOME="$work/pulse" XDG_RUNTIME_DIR="$work/pulse" start pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --log-target=stderr --log-level=error \
    --load="module-null-sink sink_name=metronome_null rate=$rate" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$socket" \
    --load="module-default-device-restore" 2>"$work/pulse.log"
for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.1; done
export PULSE_SERVER="unix:$socket"
pactl set-default-sink metronome_null

display=:$((100 + RANDOM % 400))
start Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp
for _ in $(seq 100); do xdotool -display "$display" getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY=$display
HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    XDG_CACHE_HOME="$home/.cache" QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu" \
    start "$app" --ui-preview 2>"$work/app.log"
sleep 8

click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-1}"; }
seconds=$(python3 -c "print(int($bars * 2.4 + 8))")
record() { # file: records until the song has played through
    parecord --device=metronome_null.monitor --format=float32le --rate="$rate" --channels=2 \
        --file-format=wav "$1" &
    local recorder=$!
    for _ in $(seq 100); do [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -gt 400000 ] && break; sleep 0.1; done
    click "$2" "$3" "$seconds"
    kill -INT "$recorder"
    wait "$recorder" || true
}
click 1111 255      # the quick guide's close button
click 88 257 2      # Library
xdotool mousemove 410 281 click --repeat 2 1 # the song's row opens the chart editor
sleep 4
record "$work/editor.wav" 797 828 # the editor's play button; its metronome is on when it opens
click 960 51 4      # "Separate tracks": the stems are there, so the studio opens
pan() { # x y direction: a drag far past the knob's end
    xdotool mousemove "$1" "$2" mousedown 1
    for s in 10 20 40 60 80 100 130 160 200; do xdotool mousemove $(($1 + $3 * s)) "$2"; sleep 0.05; done
    xdotool mouseup 1
    sleep 0.3
}
for y in 226 310 394 479; do pan 436 "$y" 1; done # every stem hard right
pan 436 647 -1      # the metronome hard left
click 272 615       # and heard
record "$work/stems.wav" 856 804

ffmpeg -v error -y -i "$folder/$title.wav" -ar "$rate" -c:a pcm_f32le "$work/source.wav"
ffmpeg -v error -y -i "$folder/Stems/vocals.wav" -i "$folder/Stems/drums.wav" -i "$folder/Stems/bass.wav" \
    -i "$folder/Stems/other.wav" -filter_complex "amix=inputs=4:normalize=0" -ar "$rate" -c:a pcm_f32le \
    "$work/stems-source.wav"
tempo="$folder/$title Metro.json"
status=0
python3 "$here/measure-metronome-app.py" measure "$work/editor.wav" "$work/source.wav" "$tempo" editor || status=1
python3 "$here/measure-metronome-app.py" measure "$work/stems.wav" "$work/stems-source.wav" "$tempo" stems || status=1
exit $status
