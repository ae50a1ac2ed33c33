# Sourced by the listening tools that drive the real application: a song rendered from MIDI with
# fluidsynth, analysed and separated by the local engine (BZServer) and placed in the library of a
# new home; a private PulseAudio server whose default output is a null sink at $rate, recorded from
# its monitor; the application (preview mode) under its own 1440x900 Xvfb, opened on the song's
# chart. The places clicked are those of that window: a moved control needs its place here changed.
# Needs pulseaudio, parecord, pactl, Xvfb, xdotool, fluidsynth with a General MIDI sound font,
# ffmpeg and python3. Before sourcing, set: here (this folder), build, rate, bars.
# Leaves: work (removed at exit unless KEEP_WORK is set), title, folder (the song's library folder),
# tempo (its tempo file), song_seconds; the functions below.

root=$(cd "$here/../../.." && pwd)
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
song_seconds=$(python3 -c "print($bars * 4 * 60 / 100)")
python3 "$here/measure-metronome-app.py" song "$bars" 100 "$work/song.mid" "$work/song-beats.txt"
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
tempo="$folder/$title Metro.json"

# The sound server: its default output a null sink at the given rate, never suspended.
socket="$work/pulse/native"
mkdir -p "$work/pulse"
HOME="$work/pulse" XDG_RUNTIME_DIR="$work/pulse" start pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --log-target=stderr --log-level=error \
    --load="module-null-sink sink_name=listen_null rate=$rate" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$socket" \
    --load="module-default-device-restore" 2>"$work/pulse.log"
for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.1; done
export PULSE_SERVER="unix:$socket"
pactl set-default-sink listen_null

# The X server does not reset when its last client leaves: the readiness polls are short clients,
# and a reset would drop the application's connection while it is still being set up.
display=:$((100 + RANDOM % 400))
start Xvfb "$display" -screen 0 1440x900x24 -nolisten tcp -noreset 2>"$work/xvfb.log"
for _ in $(seq 100); do xdotool -display "$display" getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY=$display
HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    XDG_CACHE_HOME="$home/.cache" QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu" \
    start "$app" --ui-preview 2>"$work/app.log"
# The window, then time for its first page on a busy machine.
timeout 60 xdotool search --sync --name '^Brisola$' >/dev/null || {
    echo "the application showed no window: $(cat "$work/app.log" "$work/xvfb.log")" >&2
    exit 2
}
sleep 8

click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-1}"; }

recorder=
record_start() { # file: records the sink's monitor until record_stop
    parecord --device=listen_null.monitor --format=float32le --rate="$rate" --channels=2 \
        --file-format=wav "$1" &
    recorder=$!
    for _ in $(seq 100); do [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -gt 400000 ] && break; sleep 0.1; done
}
record_stop() {
    kill -INT "$recorder"
    wait "$recorder" || true
}

click 1111 255      # the quick guide's close button
click 88 257 2      # Library
xdotool mousemove 410 281 click --repeat 2 1 # the song's row opens the chart editor
sleep 8

# Places in the window.
editor_play=(797 808)    # the editor's play button; its metronome is on when it opens
separate_tracks=(960 51) # "Separate tracks": the stems are there, so the studio opens
stems_play=(856 784)
key_menu=(1153 51)       # the editor's transpose menu, and two of its keys
key_d=(1177 213)
key_c=(1177 273)

open_stems_studio() {
    click "${separate_tracks[@]}" 4
}
